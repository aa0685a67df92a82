#pragma once
// The only way out to the network: an HttpTransport that reaches exactly the backend's base
// address and refuses every other URL, and every redirect elsewhere, before any traffic.

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include "ai/http_transport.h"

namespace voltaro {

inline constexpr const char* URL_NOT_ALLOWED_PREFIX = "url not allowed on the configured scope: ";
// A request still running after this is abandoned and reported as no answer, so no feature
// waits forever.
inline constexpr int REQUEST_TIME_LIMIT_MS = 120'000;

class ScopedHttpClient : public QObject, public HttpTransport {
    Q_OBJECT
  public:
    // baseUrl without a trailing "/". Completions run on the thread that owns the client.
    explicit ScopedHttpClient(const std::string& baseUrl, QObject* parent = nullptr,
                              int timeLimitMs = REQUEST_TIME_LIMIT_MS);

    void send(HttpRequest request, Completion done) override;

    // The scope rule: the base address followed by "/" and anything.
    bool allows(const QUrl& url) const;

  private:
    QNetworkAccessManager manager_;
    QUrl base_;
    int timeLimitMs_;
};

// "url not allowed on the configured scope: " and the URL.
std::string scopeRefusal(const std::string& url);

}  // namespace voltaro
