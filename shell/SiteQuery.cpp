/*
 * Builds and starts requests to a configured site host, and checks the host text before any URL is
 * made from it. A host must match a name pattern or a bracketed-IPv6 pattern, each with an
 * optional port, and QUrl must then accept it. SiteUrl uses http only for loopback hosts, and
 * StartSiteRequest sends with manual redirects and a transfer timeout.
 */
#include "shell/SiteQuery.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include "platform/core/Version.h"

bool IsAcceptableSiteHost(const QString& host) {
  // Neither character class allows '/', '@', '?' or '#', so the text cannot carry a path, user
  // data or a query.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9.-]{0,252})(?::[0-9]{1,5})?$"));
  static const QRegularExpression v6(QStringLiteral("^\\[[0-9A-Fa-f:.]{2,45}\\](?::[0-9]{1,5})?$"));
  if (!plain.match(host).hasMatch() && !v6.match(host).hasMatch()) return false;
  QUrl url(QStringLiteral("https://") + host + QStringLiteral("/"));
  // url.port(443) is the typed port or 443; a port of 0 fails the first test, and one such as
  // 70000 makes the URL invalid.
  return url.isValid() && !url.host().isEmpty() && url.port(443) > 0 && url.port(443) <= 65535;
}

bool IsLoopbackHost(const QString& host) {
  QUrl url(QStringLiteral("http://") + host + QStringLiteral("/"));
  QString name = url.host();
  if (name.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  return address.setAddress(name) && address.isLoopback();
}

QUrl SiteUrl(const QString& host, const QString& path, const QUrlQuery& query) {
  if (!IsAcceptableSiteHost(host)) return {};
  QUrl url((IsLoopbackHost(host) ? QStringLiteral("http://") : QStringLiteral("https://")) + host);
  url.setPath(path);
  if (!query.isEmpty()) url.setQuery(query);
  return url;
}

QNetworkReply* StartSiteRequest(QNetworkAccessManager& manager, const QByteArray& verb, const QUrl& url) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(kSiteTimeoutMs);
  request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kTessarinProduct));
  if (verb == "POST") {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    return manager.post(request, QByteArray());
  }
  return manager.get(request);
}

int SiteStatus(QNetworkReply* reply) {
  QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  return status.isValid() ? status.toInt() : 0;
}
