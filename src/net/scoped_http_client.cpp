#include "net/scoped_http_client.h"

#include <memory>

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace voltaro {

namespace {

// A larger answer is abandoned: no backend answer is anywhere near it, and reading on would
// let a broken server fill the memory.
constexpr qint64 MAX_ANSWER_BYTES = 32 * 1024 * 1024;

// Statuses whose answers carry no body; none is read for them.
bool carriesNoBody(int status) {
    return status == 101 || status == 103 || status == 204 || status == 205 || status == 304;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

bool under(const QUrl& url, const QUrl& base) {
    if (!sameOrigin(url, base)) return false;
    const QString path = url.path(QUrl::FullyDecoded);
    // Dot segments would let a path climb out of a base address that has a path of its own.
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment == QLatin1String("..") || segment == QLatin1String(".")) return false;
    }
    return path.startsWith(base.path(QUrl::FullyDecoded) + QLatin1Char('/'));
}

}  // namespace

std::string scopeRefusal(const std::string& url) {
    return URL_NOT_ALLOWED_PREFIX + url;
}

ScopedHttpClient::ScopedHttpClient(const std::string& baseUrl, QObject* parent, int timeLimitMs)
    : QObject(parent),
      base_(QString::fromStdString(baseUrl), QUrl::StrictMode),
      timeLimitMs_(timeLimitMs) {}

bool ScopedHttpClient::allows(const QUrl& url) const {
    if (!url.isValid() || url.isRelative() || !url.userInfo().isEmpty()) return false;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    // Exactly the configured address: no other port or host is reachable, even on this machine,
    // so an answer or a redirect can never move a request elsewhere.
    return base_.isValid() && base_.userInfo().isEmpty() && under(url, base_);
}

void ScopedHttpClient::send(HttpRequest request, Completion done) {
    auto finish = std::make_shared<Completion>(std::move(done));
    const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    if (!allows(url)) {
        // Later, never from inside send, like every other completion.
        QMetaObject::invokeMethod(
            this,
            [finish, reason = scopeRefusal(request.url)]() {
                HttpResponse refused;
                refused.transportError = reason;
                (*finish)(std::move(refused));
            },
            Qt::QueuedConnection);
        return;
    }

    QNetworkRequest outgoing(url);
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::UserVerifiedRedirectPolicy);
    outgoing.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    outgoing.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto& [name, value] : request.headers) {
        outgoing.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    const QByteArray body = request.body ? QByteArray::fromStdString(*request.body) : QByteArray();
    QNetworkReply* reply =
        request.body
            ? manager_.sendCustomRequest(outgoing, QByteArray::fromStdString(request.method), body)
            : manager_.sendCustomRequest(outgoing, QByteArray::fromStdString(request.method));

    // Why the reply was abandoned, when we abandoned it.
    auto abandoned = std::make_shared<std::string>();
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, reply, [reply, abandoned]() {
        *abandoned = "the request took too long";
        reply->abort();
    });
    limit->start(timeLimitMs_);

    connect(reply, &QNetworkReply::redirected, this, [this, reply, abandoned](const QUrl& target) {
        if (allows(target)) {
            emit reply->redirectAllowed();
        } else {
            *abandoned = scopeRefusal(target.toString().toStdString());
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [reply, abandoned](qint64 received, qint64) {
                if (received > MAX_ANSWER_BYTES && abandoned->empty()) {
                    *abandoned = "the answer is too large";
                    reply->abort();
                }
            });
    connect(reply, &QNetworkReply::finished, this, [reply, abandoned, finish]() {
        reply->deleteLater();
        HttpResponse response;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!abandoned->empty()) {
            response.transportError = *abandoned;
        } else if (!status.isValid()) {
            response.transportError = reply->errorString().toStdString();
        } else {
            response.status = status.toInt();
            if (!carriesNoBody(response.status)) response.body = reply->readAll().toStdString();
        }
        (*finish)(std::move(response));
    });
}

}  // namespace voltaro
