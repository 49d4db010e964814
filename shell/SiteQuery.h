// Requests to the one web host a site configured (update check, crash
// report). Nothing is asked of any host unless a setting names it; https is
// used, plain http only for a loopback host (local tests); redirects are
// never followed, so an answer cannot send the program elsewhere.
#pragma once

#include <QByteArray>
#include <QUrl>
#include <QUrlQuery>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

inline constexpr int kSiteTimeoutMs = 30000;

// "host" or "host:port" (a name, an IPv4 address or a bracketed IPv6
// address); anything else (a scheme, a path, user data) gives false.
bool IsAcceptableSiteHost(const QString& host);
bool IsLoopbackHost(const QString& host);
// The address of path with query on host; invalid when the host is not
// acceptable.
QUrl SiteUrl(const QString& host, const QString& path, const QUrlQuery& query = {});
// Starts verb (POST without body, or GET) for url: no redirects, the
// transfer timeout above.
QNetworkReply* StartSiteRequest(QNetworkAccessManager& manager, const QByteArray& verb, const QUrl& url);
// The HTTP status of a finished reply, 0 when no answer came.
int SiteStatus(QNetworkReply* reply);
