/*
 * Converts text between UTF-8 and UTF-16, cuts strings in either encoding at a character boundary,
 * and formats message text printf-style. Both decoders write U+FFFD for malformed input instead of
 * failing. FormatText walks the format one unit at a time and parses each conversion into a Spec.
 * It hands that Spec and the next argument to FormatOne. FormatOne lets snprintf render numbers
 * without the width or the '-' and '0' flags, then applies the width itself through Pad, so
 * padding counts UTF-16 units.
 */
#include "platform/core/Text.h"

#include <algorithm>
#include <cstdio>

namespace {

// The code point's range picks 1 to 4 bytes; U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A code point above U+FFFF becomes a pair: U+1F600 less 0x10000 is 0xF600, whose top ten bits
// 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // One unit per byte is an upper bound, since a sequence of n bytes never yields more than n
  // units.
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned char b = p[i];
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    int extra;
    char32_t c, min;
    // The lead byte fixes how many continuation bytes follow and the smallest value that length
    // may encode, so an overlong form such as C0 80 is refused below.
    if ((b & 0xE0) == 0xC0) {
      extra = 1; c = b & 0x1F; min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2; c = b & 0x0F; min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3; c = b & 0x07; min = 0x10000;
    } else {
      // A stray continuation byte or a lead byte F8 to FF gives one U+FFFD and advances a single
      // byte.
      out += u'\xFFFD';
      ++i;
      continue;
    }
    int k = 1;
    // Gathers at most extra continuation bytes, stopping at the end of input or at the first byte
    // that does not continue; k then counts the bytes taken, lead included.
    for (; k <= extra && i + k < n && (p[i + k] & 0xC0) == 0x80; ++k)
      c = (c << 6) | (p[i + k] & 0x3F);
    // For E2 82 41 the loop stops at 0x41 with k = 2, so E2 82 become one U+FFFD and 'A' decodes
    // next.
    if (k <= extra || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += u'\xFFFD';
      i += k;  // skip the lead byte and the continuation bytes that belonged to it
      continue;
    }
    AppendUtf16(out, c);
    i += k;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  // The input length is a lower bound on the output, since every unit gives at least one byte.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A high surrogate without a following low one, or a lone low one, becomes U+FFFD.
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Reads exactly 2 * units bytes; with bigEndian the bytes 0x00 0x41 give U+0041, otherwise 0x4100.
std::u16string Utf16FromBytes(const void* data, size_t units, bool bigEndian) {
  std::u16string out(units, u'\0');
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < units; ++i) {
    unsigned a = p[2 * i], b = p[2 * i + 1];
    out[i] = static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  }
  return out;
}

std::u16string CutUtf16(std::u16string_view text, size_t maxUnits) {
  if (text.size() <= maxUnits) return std::u16string(text);
  size_t n = maxUnits;
  // A high surrogate whose low half lies past the cut is dropped too, so a pair cut to one unit
  // gives an empty string.
  if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  return std::u16string(text.substr(0, n));
}

std::string_view CutUtf8(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t n = maxBytes;
  // Step back over continuation bytes to the lead byte of the last sequence,
  // and drop that sequence when it does not fit whole.
  size_t lead = n;
  while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
  // For "aé" (61 C3 A9) cut to 2 bytes, the last lead C3 at index 1 needs 2 bytes ending at 3 > 2,
  // so n becomes 1 and "a" is kept.
  if (lead > 0) {
    unsigned char b = static_cast<unsigned char>(text[lead - 1]);
    // A byte that cannot lead a sequence counts as length 1, so it is kept rather than stepped
    // over.
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (lead - 1 + len > n) n = lead - 1;
  }
  return text.substr(0, n);
}

namespace {

// Width and precision stay -1 when absent; conv holds one normalized ASCII letter.
struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  char conv = 0;
};

// Pads to the width in UTF-16 units; with '0', "-5" at width 4 becomes "-005" because the zeros go
// after the sign.
std::u16string Pad(std::u16string s, const Spec& sp) {
  if (sp.width >= 0 && s.size() < static_cast<size_t>(sp.width)) {
    size_t fill = sp.width - s.size();
    if (sp.flags.find('-') != std::string::npos)
      s.append(fill, u' ');
    else if (sp.flags.find('0') != std::string::npos && sp.conv != 's' && sp.conv != 'c') {
      size_t at = (!s.empty() && (s[0] == u'-' || s[0] == u'+' || s[0] == u' ')) ? 1 : 0;
      s.insert(at, fill, u'0');
    } else
      s.insert(0, fill, u' ');
  }
  return s;
}

std::u16string FormatOne(const Spec& sp, const FormatArg& arg) {
  char buf[128];
  // The '-' and '0' flags and the width are kept out of the snprintf format because Pad applies
  // them; '+', ' ', '#' and precision pass through, so "%+.2f" of 3.14159 renders "+3.14".
  std::string cfmt = "%" + sp.flags;
  cfmt.erase(std::remove(cfmt.begin(), cfmt.end(), '-'), cfmt.end());
  cfmt.erase(std::remove(cfmt.begin(), cfmt.end(), '0'), cfmt.end());
  if (sp.precision >= 0) cfmt += "." + std::to_string(sp.precision);
  switch (sp.conv) {
    case 's': {
      std::u16string s;
      if (auto* v = std::get_if<std::u16string_view>(&arg)) s = *v;
      else if (auto* c = std::get_if<char16_t>(&arg)) s = std::u16string(1, *c);
      else return FormatOne(Spec{sp.flags, sp.width, -1, std::holds_alternative<double>(arg) ? 'g' : 'd'}, arg);
      // Precision truncates a string in UTF-16 units without splitting a pair.
      if (sp.precision >= 0 && s.size() > static_cast<size_t>(sp.precision)) s = CutUtf16(s, sp.precision);
      return Pad(s, sp);
    }
    case 'c': {
      char16_t c = 0;
      if (auto* v = std::get_if<char16_t>(&arg)) c = *v;
      else if (auto* i = std::get_if<int64_t>(&arg)) c = static_cast<char16_t>(*i);
      else if (auto* u = std::get_if<uint64_t>(&arg)) c = static_cast<char16_t>(*u);
      return Pad(std::u16string(1, c), sp);
    }
    case 'f': case 'g': case 'e': case 'G': case 'E': {
      double d = 0;
      if (auto* v = std::get_if<double>(&arg)) d = *v;
      else if (auto* i = std::get_if<int64_t>(&arg)) d = static_cast<double>(*i);
      else if (auto* u = std::get_if<uint64_t>(&arg)) d = static_cast<double>(*u);
      std::snprintf(buf, sizeof buf, (cfmt + sp.conv).c_str(), d);
      return Pad(Utf8ToUtf16(buf), sp);
    }
    default: {  // d i u x X
      // A string given to a numeric conversion prints as itself, padded.
      if (auto* v = std::get_if<std::u16string_view>(&arg)) return Pad(std::u16string(*v), sp);
      if (std::holds_alternative<double>(arg)) {
        // A double given to an integer conversion is rounded by "%.0f", which ignores flags and
        // precision.
        std::snprintf(buf, sizeof buf, "%.0f", std::get<double>(arg));
        return Pad(Utf8ToUtf16(buf), sp);
      }
      bool isSigned = sp.conv == 'd' || sp.conv == 'i';
      int64_t si = 0;
      uint64_t ui = 0;
      if (auto* i = std::get_if<int64_t>(&arg)) { si = *i; ui = static_cast<uint64_t>(*i); }
      else if (auto* u = std::get_if<uint64_t>(&arg)) { si = static_cast<int64_t>(*u); ui = *u; }
      else if (auto* c = std::get_if<char16_t>(&arg)) { si = *c; ui = *c; }
      // u, x, X and o print the same 64 bits as unsigned, so -1 under %x prints ffffffffffffffff.
      if (isSigned)
        std::snprintf(buf, sizeof buf, (cfmt + "lld").c_str(), static_cast<long long>(si));
      else
        std::snprintf(buf, sizeof buf, (cfmt + "ll" + sp.conv).c_str(), static_cast<unsigned long long>(ui));
      return Pad(Utf8ToUtf16(buf), sp);
    }
  }
}

}  // namespace

std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArg> args) {
  std::u16string out;
  auto next = args.begin();
  size_t i = 0, n = format.size();
  while (i < n) {
    char16_t c = format[i];
    if (c != u'%') {
      out += c;
      ++i;
      continue;
    }
    // "%%" emits one percent sign and consumes no argument.
    if (i + 1 < n && format[i + 1] == u'%') {
      out += u'%';
      i += 2;
      continue;
    }
    size_t start = i++;
    Spec sp;
    while (i < n && (format[i] == u'-' || format[i] == u'0' || format[i] == u'+' || format[i] == u' ' || format[i] == u'#'))
      sp.flags += static_cast<char>(format[i++]);
    // '*' takes the width only from an int64_t argument; any other kind is still consumed and
    // leaves the width unset.
    if (i < n && format[i] == u'*') {
      ++i;
      if (next != args.end()) {
        if (auto* v = std::get_if<int64_t>(&*next)) sp.width = static_cast<int>(*v);
        ++next;
      }
    }
    while (i < n && format[i] >= u'0' && format[i] <= u'9')
      sp.width = (sp.width < 0 ? 0 : sp.width) * 10 + (format[i++] - u'0');
    if (i < n && format[i] == u'.') {
      ++i;
      sp.precision = 0;
      while (i < n && format[i] >= u'0' && format[i] <= u'9') sp.precision = sp.precision * 10 + (format[i++] - u'0');
    }
    // Size prefixes: every integer is passed as 64-bit, so they only need skipping.
    if (format.substr(i, 3) == u"I64" || format.substr(i, 3) == u"I32") {
      i += 3;
    } else {
      while (i < n && (format[i] == u'l' || format[i] == u'h' || format[i] == u'I' || format[i] == u'L' ||
                       format[i] == u'z' || format[i] == u'j' || format[i] == u't'))
        ++i;
    }
    // A format ending inside a specification is copied as written from its '%'.
    if (i >= n) {
      out.append(format.substr(start));
      break;
    }
    char16_t conv = format[i++];
    switch (conv) {
      case u's': case u'S': sp.conv = 's'; break;
      case u'c': case u'C': sp.conv = 'c'; break;
      case u'd': case u'i': case u'u': case u'x': case u'X': case u'o':
      case u'f': case u'g': case u'e': case u'G': case u'E':
        sp.conv = static_cast<char>(conv);
        break;
      default:  // unknown conversion: keep it as written
        // No argument is consumed, so the next conversion receives the same argument.
        out.append(format.substr(start, i - start));
        continue;
    }
    // Once the arguments run out, a parsed conversion produces nothing.
    if (next == args.end()) continue;
    out += FormatOne(sp, *next++);
  }
  return out;
}

