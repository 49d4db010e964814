// Root of the framework classes, with run-time class information so that
// document templates can create documents, frames and views by class and code
// can ask IsKindOf. No Qt here: hints and documents' data classes use it too.
#pragma once

struct CRuntimeClass;
class CObject;

struct CRuntimeClass {
  const char* m_lpszClassName;
  const CRuntimeClass* m_pBaseClass;
  CObject* (*m_pfnCreateObject)();  // null for classes that cannot be made by class

  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  bool IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
      if (c == base) return true;
    return false;
  }
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const { return &classCObject; }
  bool IsKindOf(const CRuntimeClass* c) const { return GetRuntimeClass()->IsDerivedFrom(c); }
  static inline const CRuntimeClass classCObject{"CObject", nullptr, nullptr};
};

#define RUNTIME_CLASS(name) (&name::class##name)

#define DECLARE_DYNAMIC(name)                                            \
 public:                                                                 \
  static const CRuntimeClass class##name;                                \
  const CRuntimeClass* GetRuntimeClass() const override { return &class##name; }

#define DECLARE_DYNCREATE(name) \
  DECLARE_DYNAMIC(name)         \
  static CObject* CreateObject();

#define IMPLEMENT_DYNAMIC(name, base) \
  const CRuntimeClass name::class##name{#name, RUNTIME_CLASS(base), nullptr};

#define IMPLEMENT_DYNCREATE(name, base)                                          \
  CObject* name::CreateObject() { return new name; }                            \
  const CRuntimeClass name::class##name{#name, RUNTIME_CLASS(base), &name::CreateObject};

template <class T>
T* DynamicDowncast(CObject* p) {
  return dynamic_cast<T*>(p);
}
