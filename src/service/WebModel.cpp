/*
 * Sends the program's requests to the web service and hands each answer back on the main thread.
 * Every form request goes through postForm, which encrypts a hand-built JSON payload, posts it
 * from the main thread's network session to one of two endpoints, and through finishReply, which
 * bounds the whole exchange, decrypts any body and calls the handler. The request methods add
 * their own state on top: a cached base info shared by all callers waiting for it, a generation
 * count that lets list replies be dropped once a newer request has replaced them, and a "ct" value
 * kept in the standard defaults. A crash dump goes out as an unencrypted multipart upload. A
 * wall-clock timer, stepped at most a minute at a time, sends a heartbeat shortly after each local
 * midnight.
 */
#include "service/WebModel.h"

#include "platform/DefaultsSuite.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/Random.h"
#include "service/ServiceCrypto.h"
#include "shared/AppInfo.h"
#include "shared/JsonRead.h"
#include "shared/Preferences.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMimeDatabase>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUuid>
#include <QVariant>
#include <algorithm>

#ifndef TAVVEL_SERVICE_URL
// Used only when the build defines no base; configuredBaseUrl lets an environment variable of the
// same name override it at run time.
#define TAVVEL_SERVICE_URL "https://api.tavvel.invalid"
#endif

namespace {

// The inactivity time-out never fires on a reply that trickles a byte a second: every request
// also ends, as a failed exchange, once its whole time is up.
void endBy(QNetworkReply* reply, int deadlineMs) {
    // Precise: a coarse timer may fire up to 5% before the deadline it was given.
    QTimer::singleShot(deadlineMs, Qt::PreciseTimer, reply, [reply] {
        // The timer's context is the reply, so a reply deleted earlier takes the timer with it. An
        // abort ends the reply with a cancel error, which lies in 1–199 and so counts as a failed
        // exchange in exchangeFailed.
        if (reply->isRunning())
            reply->abort();
    });
}
// The longest single wait of the midnight timer, so a wall-clock jump after a suspend is noticed
// within a minute.
constexpr int kMidnightCheckStepMs = 60 * 1000;
// The defaults key of ct_: read by the constructor and written by handleInstallReply.
const QString kCtKey = QStringLiteral("ct");

// Guards extraAuthorities, which addTrustedCertificatesForTesting appends to and makeRequest reads
// for every request.
QMutex& trustMutex() {
    static QMutex mutex;
    return mutex;
}
QList<QSslCertificate>& extraAuthorities() {
    static QList<QSslCertificate> list;
    return list;
}

// A failure of the exchange itself (connection, time-out, TLS, proxy), as opposed to an
// HTTP reply with an error status, whose body is still read.
bool exchangeFailed(const QNetworkReply* reply) {
    // No status attribute means no HTTP response header ever arrived.
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return true;
    // Codes 1–199 are Qt's connection, time-out, TLS and proxy errors. HTTP error statuses map to
    // 201 and above, so a 404 (content-not-found, 203) is not a failed exchange and its body is
    // still decrypted.
    const int error = reply->error();
    return error >= 1 && error <= 199;
}

// Builds the literal pieces of the hand-written JSON payloads below.
QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

// The reply's text decoded as `T`; absent when there is no text or it does not decode.
template <typename T>
std::optional<T> decodeReply(const WebModel::Reply& reply) {
    if (!reply.text)
        return std::nullopt;
    // The decryptor's text is re-encoded as UTF-8 for the type's own JSON parser, which returns
    // none on bad input.
    return T::fromJsonText(reply.text->toUtf8());
}
}  // namespace

// ---- Instance, identifier, endpoints ----

WebModel& WebModel::shared() {
    // Built once on first use; later calls return the same never-deleted object.
    static WebModel* instance = [] {
        // The client's id is read or made now, at start-up: made at its first request, the
        // settings file's lock and write would hold up the thread that sends (in the player, the
        // one that draws the wallpaper) on a slow disk.
        clientId();
        // `true` starts the guide request and the midnight timer right away.
        auto* made = new WebModel(configuredBaseUrl(), true);
        // The shared model outlives the application object, but its network thread must not:
        // left running into the exit handlers, it logs through Qt's torn-down statics and crashes
        // a program that already finished its work. Post routines run while the object still is.
        qAddPostRoutine([] { delete shared().sessionManager_; });
        return made;
    }();
    return *instance;
}

QString WebModel::configuredBaseUrl() {
    // Read once per process: a later change to the environment is not seen.
    static const QString url = [] {
        const QString fromEnvironment = qEnvironmentVariable("TAVVEL_SERVICE_URL");
        return fromEnvironment.isEmpty() ? QStringLiteral(TAVVEL_SERVICE_URL) : fromEnvironment;
    }();
    return url;
}

WebModel::WebModel(const QString& baseUrl, bool startTimersNow, QObject* parent) : QObject(parent), baseUrl_(baseUrl) {
    // Trailing slashes are dropped so that endpointUrl's "/src.html" joins with a single slash: a
    // base ending in "//" loses both.
    while (baseUrl_.endsWith(QLatin1Char('/')))
        baseUrl_.chop(1);
    ct_ = platform::DefaultsSuite::standard().integer(kCtKey);
    // Without startTimersNow, neither the delayed guide request nor the midnight timer is set up
    // here.
    if (startTimersNow)
        startTimers();
}

WebModel::~WebModel() = default;

QString WebModel::clientId() {
    // Computed once per process; every payload's "ui" uses this value.
    static const QString id = [] {
        platform::DefaultsSuite& suite = Preferences::sharedDefaults();
        // Both programs may start at once; the lock makes the read-or-create one step.
        QLockFile lock(suite.filePath() + QStringLiteral(".uuid.lock"));
        // A lock file older than 10 s counts as stale, and at most 10 s are spent waiting for it;
        // on a timeout the code goes on unlocked.
        lock.setStaleLockTime(10000);
        const bool locked = lock.tryLock(10000);
        // Reloads from disk so that an id the other program has just written under the same lock
        // is seen, not made twice.
        suite.synchronize();
        std::optional<QString> stored = suite.string(QStringLiteral("uuid"));
        // An empty stored string counts as no id.
        if (stored && !stored->isEmpty())
            return *stored;
        // 36 upper-case characters in the 8-4-4-4-12 hex groups, without braces.
        const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        suite.setObject(QStringLiteral("uuid"), made);
        suite.synchronize();
        Q_UNUSED(locked)  // without the lock (a stuck file system) it still works, just unguarded
        return made;
    }();
    return id;
}

QUrl WebModel::endpointUrl(Endpoint endpoint) const {
    // Content goes to "/src.html"; every other endpoint (Statistics) goes to "/inst.html".
    return QUrl(baseUrl_ +
                (endpoint == Endpoint::Content ? QStringLiteral("/src.html") : QStringLiteral("/inst.html")));
}

void WebModel::addTrustedCertificatesForTesting(const QList<QSslCertificate>& certificates) {
    QMutexLocker lock(&trustMutex());
    extraAuthorities().append(certificates);
}

void WebModel::setLatestRequest(const std::optional<VideoListRequest>& request) {
    // The generation rises on every call, even for an equal request, so only a reply to the last
    // call counts as the latest.
    latestRequest_ = request;
    ++latestRequestGeneration_;
}

QNetworkAccessManager* WebModel::sessionManager() {
    // Made lazily on the first request and owned by the model; the shared model's post routine
    // deletes it before the application exits.
    if (!sessionManager_)
        sessionManager_ = new QNetworkAccessManager(this);  // each request sets its own time-out
    return sessionManager_;
}

QNetworkRequest WebModel::makeRequest(const QUrl& url) const {
    QNetworkRequest request(url);
    // The version is appended to the fixed prefix with no separator.
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("MACTavvel") + AppInfo::version());
    // An inactivity time-out, like the session's request time-out.
    request.setTransferTimeout(kInactivityTimeoutMs);
    QMutexLocker lock(&trustMutex());
    // Only when test authorities were added does a request get its own TLS configuration: the
    // default authorities plus the added ones.
    if (!extraAuthorities().isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(extraAuthorities());
        request.setSslConfiguration(ssl);
    }
    return request;
}

// ---- The frame ----

void WebModel::postForm(Endpoint endpoint, int code, const QString& payload, ReplyHandler handler) {
    // Encryption can fail; then nothing is sent at all.
    const std::optional<QString> value = service::encryptPayload(payload);
    QPointer<WebModel> self(this);
    if (!value) {
        // Nothing to send: answer as a failed exchange would, later and on the main thread.
        platform::runOnMainThread([self, handler = std::move(handler)] {
            if (self && handler)
                handler(Reply{});
        });
        return;
    }
    // The body is built on the calling thread; only the send itself moves to the main thread.
    auto send = [self, endpoint, body = service::formBody(code, *value), handler = std::move(handler)] {
        // A send queued before the model was destroyed does nothing, and its handler is never
        // called.
        if (!self)
            return;
        QNetworkRequest request = self->makeRequest(self->endpointUrl(endpoint));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
        self->finishReply(self->sessionManager()->post(request, body), handler);
    };
    // The session belongs to the main thread.
    if (platform::isMainThread())
        send();
    else
        platform::runOnMainThread(std::move(send));
}

void WebModel::finishReply(QNetworkReply* reply, const ReplyHandler& handler) {
    // Ends even a reply that trickles data and so never trips the inactivity time-out.
    endBy(reply, kRequestDeadlineMs);
    // Tied to this model, so no handler runs after the model is gone.
    connect(reply, &QNetworkReply::finished, this, [reply, handler] {
        // Deferred deletion, because the reply is still emitting its own signal.
        reply->deleteLater();
        Reply result;
        if (!exchangeFailed(reply)) {
            // Any status is recorded; a body that decrypts is the reply, whatever the status.
            result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // The status code does not matter: any body that decrypts is the reply.
            result.text = service::decryptReply(reply->readAll());
        }
        if (handler)
            handler(result);
    });
}

// ---- Payloads ----

QString WebModel::baseInfoPayload(const QString& ui) {
    // The id is inserted as is, not escaped: baseInfoPayload("AB") gives {"ui":"AB"}.
    return text(R"({"ui":")") + ui + text(R"("})");
}

QString WebModel::downloadStatusPayload(const QString& ui, qint64 vid, qint64 status) {
    // downloadStatusPayload("U", 7, 2) gives {"ui":"U", "vid":7, "status":2}, with the numbers
    // unquoted.
    return text(R"({"ui":")") + ui + text(R"(", "vid":)") + QString::number(vid) + text(R"(, "status":)") +
           QString::number(status) + text("}");
}

QString WebModel::videoDetailPayload(const QString& ui, const QString& sign) {
    return text(R"({"ui":")") + ui + text(R"(", "sign":")") + sign + text(R"("})");
}

QString WebModel::keywordsPayload(const QString& ui, const QString& keywords) {
    // The keywords go as base64 of their UTF-8, so no character of them needs JSON escaping.
    return text(R"({"ui":")") + ui + text(R"(", "keywords":")") + VideoListRequest::base64Utf8(keywords) +
           text(R"("})");
}

QString WebModel::heartbeatPayload(const QString& n, const QString& ui, qint64 ct, const QString& version,
                                   HeartBeatType type) {
    // ct and the type go as quoted strings, and the type is the enum's value plus one.
    return text(R"({"n":")") + n + text(R"(", "ui":")") + ui + text(R"(","ct":")") + QString::number(ct) +
           text(R"(","v":")") + version + text(R"(","type":")") + QString::number(int(type) + 1) +
           text(R"(","ismac":"1"})");
}

QString WebModel::installPayload(const QString& n, const QString& ui, const QString& version, InstallWay way) {
    // Unlike the heartbeat, the install type goes as the enum's own value, unquoted.
    return text(R"({"n":")") + n + text(R"(","ui":")") + ui + text(R"(","v":")") + version + text(R"(","type":)") +
           QString::number(int(way)) + text("}");
}

QString WebModel::versionPayload(const QString& ui, const QString& version) {
    return text(R"({"ui":")") + ui + text(R"(","v":")") + version + text(R"("})");
}

QString WebModel::feedbackPayload(const QString& ui, qint64 type, const QString& content, const QString& contact) {
    // Only the free-text fields are escaped; the language is fixed.
    return text(R"({"ui":")") + ui + text(R"(","type":")") + QString::number(type) + text(R"(","content":")") +
           service::jsonStringContent(content) + text(R"(","contact":")") + service::jsonStringContent(contact) +
           text(R"(", "lng":"en-US"})");
}

// ---- Requests ----

void WebModel::requestBaseInfo(BaseInfoCompletion completion) {
    // Answered from the cache once a reply has decoded; the completion runs inside this call.
    if (baseInfo_) {
        if (completion)
            completion(baseInfo_);
        return;
    }
    // The screens that need the base info at start all ask at once: one request answers them.
    const bool sent = !baseInfoWaiting_.empty();
    // A null completion is replaced by a no-op, so every queued waiter can be called.
    baseInfoWaiting_.push_back(completion ? std::move(completion) : BaseInfoCompletion([](const auto&) {}));
    if (sent)
        return;
    QPointer<WebModel> self(this);
    postForm(Endpoint::Content, 501, baseInfoPayload(clientId()), [self](const Reply& reply) {
        if (!self)
            return;
        std::optional<BaseInfoResponse> decoded;
        if (reply.text) {
            decoded = decodeReply<BaseInfoResponse>(reply);
            // A reply whose text does not decode clears the cache, so the next call asks again; a
            // failed exchange leaves the cache as it was.
            self->baseInfo_ = decoded;
        }
        // The list is moved out before any waiter runs, so a waiter that asks again starts a fresh
        // request instead of joining a list already being emptied.
        const std::vector<BaseInfoCompletion> waiting = std::move(self->baseInfoWaiting_);
        self->baseInfoWaiting_.clear();
        for (const BaseInfoCompletion& waiter : waiting)
            waiter(decoded);
    });
}

void WebModel::requestVideoList(const VideoListRequest& request, VideoListCompletion completion, StaleReply stale) {
    // Recorded before sending, so this call replaces any request still in flight.
    setLatestRequest(request);
    const quint64 generation = latestRequestGeneration_;
    QPointer<WebModel> self(this);
    const QString payload = QString::fromUtf8(request.toJson());
    postForm(Endpoint::Content, 502, payload, [self, generation, stale, completion](const Reply& reply) {
        // With `drop`, a reply is discarded once the model is gone or a newer list request was
        // made.
        if (stale == StaleReply::drop && (!self || self->latestRequestGeneration_ != generation))
            return;
        if (completion)
            completion(decodeReply<VideoListResponse>(reply), reply.httpStatus);
    });
}

void WebModel::requestNextVideoPage(const VideoListRequest& request, NextPageCompletion completion, StaleReply stale) {
    setLatestRequest(request);
    const quint64 generation = latestRequestGeneration_;
    QPointer<WebModel> self(this);
    // Checked when the reply arrives, not when the request is sent.
    auto isLatest = [self, generation] { return self && self->latestRequestGeneration_ == generation; };
    const QString payload = QString::fromUtf8(request.toJson());
    postForm(Endpoint::Content, 502, payload, [self, isLatest, stale, completion](const Reply& reply) {
        const bool latest = isLatest();
        if (stale == StaleReply::drop && !latest)
            return;
        const std::optional<VideoListResponse> decoded = decodeReply<VideoListResponse>(reply);
        if (!decoded) {
            // Lower the raised page again, unless a newer request has replaced this one since.
            if (latest && self->latestRequest_ && self->latestRequest_->page > 1)
                --self->latestRequest_->page;
            if (completion)
                completion(std::nullopt);
            return;
        }
        if (completion)
            completion(decoded->data);
    });
}

void WebModel::reportDownloadStatus(qint64 vid, qint64 status, TextCompletion completion) {
    postForm(Endpoint::Content, 503, downloadStatusPayload(clientId(), vid, status), [completion](const Reply& reply) {
        if (completion)
            completion(reply.text);
    });
}

void WebModel::requestVideoDetail(const QString& sign, VideoDetailCompletion completion) {
    postForm(Endpoint::Content, 504, videoDetailPayload(clientId(), sign), [completion](const Reply& reply) {
        if (!completion)
            return;
        const std::optional<VideoDetailResponse> decoded = decodeReply<VideoDetailResponse>(reply);
        // An undecodable reply and a failed exchange both give none, so callers cannot tell them
        // apart.
        completion(decoded ? std::optional<VideoDetail>(decoded->data) : std::nullopt);
    });
}

void WebModel::requestKeywords(const QString& keywords, KeywordsCompletion completion) {
    postForm(Endpoint::Content, 505, keywordsPayload(clientId(), keywords), [completion](const Reply& reply) {
        if (!completion)
            return;
        const std::optional<KeywordResponse> decoded = decodeReply<KeywordResponse>(reply);
        completion(decoded ? std::optional<std::vector<QString>>(decoded->data) : std::nullopt);
    });
}

void WebModel::sendHeartbeat(HeartBeatType type, const QString& n, HeartbeatCompletion completion) {
    QPointer<WebModel> self(this);
    // ct_ is the value from the last install reply or from the defaults.
    const QString payload = heartbeatPayload(n, clientId(), ct_, AppInfo::version(), type);
    postForm(Endpoint::Statistics, 21, payload, [self, completion](const Reply& reply) {
        // Without text, the stored response and the notification are both left untouched.
        if (!reply.text) {
            if (completion)
                completion(std::nullopt);
            return;
        }
        std::optional<HeartbeatResponse> decoded = decodeReply<HeartbeatResponse>(reply);
        // Replaced even by a none from a reply that did not decode.
        if (self)
            self->heartbeatResponse_ = decoded;
        if (completion)
            completion(decoded);
        // Posted for every reply with text, whether or not it decoded.
        platform::NotificationCenter::defaultCenter().post(heartbeatUpdatedNotification);
    });
}

void WebModel::reportInstall(InstallWay way, const QString& n) {
    QPointer<WebModel> self(this);
    postForm(Endpoint::Statistics, 13, installPayload(n, clientId(), AppInfo::version(), way),
             [self](const Reply& reply) {
                 if (self)
                     self->handleInstallReply(reply);
             });
}

void WebModel::handleInstallReply(const Reply& reply) {
    if (!reply.text)
        return;
    // The decrypted reply is read as a JSON object whose "data" must be a whole number.
    const QJsonDocument document = QJsonDocument::fromJson(reply.text->toUtf8());
    if (!document.isObject())
        return;
    // Only a whole number is a usable value; anything else leaves "ct" as it was.
    const std::optional<qint64> data = jsonread::toInt64(document.object().value(QLatin1String("data")));
    if (!data)
        return;
    ct_ = *data;
    platform::DefaultsSuite& defaults = platform::DefaultsSuite::standard();
    // Saved so that the next start's constructor reads the same ct.
    defaults.setInteger(kCtKey, ct_);
    defaults.synchronize();
}

void WebModel::uploadCrashDump(const QUrl& fileUrl, CrashUploadCompletion completion) {
    // The session belongs to the main thread, so a call from elsewhere is re-posted there; nothing
    // happens if the model is gone by then.
    if (!platform::isMainThread()) {
        QPointer<WebModel> self(this);
        platform::runOnMainThread([self, fileUrl, completion] {
            if (self)
                self->uploadCrashDump(fileUrl, completion);
        });
        return;
    }
    const std::optional<QString> value = service::encryptPayload(versionPayload(clientId(), AppInfo::version()));
    if (!value) {
        if (completion)
            completion(std::nullopt, false);
        return;
    }
    const QString path = fileUrl.toLocalFile();
    auto* file = new QFile(path);
    // Also rejects a missing path and a directory; the completion gets the reason and `false`.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file->open(QIODevice::ReadOnly)) {
        const QString error = path.isEmpty() ? QStringLiteral("The file URL is not a local file.")
                                             : file->errorString();
        delete file;
        if (completion)
            completion(error, false);
        return;
    }
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart codePart;
    codePart.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"f\""));
    // Form field "f" carries the code, and "i" below carries the encrypted version payload.
    codePart.setBody(QByteArrayLiteral("25"));
    multi->append(codePart);
    QHttpPart valuePart;
    valuePart.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"i\""));
    valuePart.setBody(value->toUtf8());
    multi->append(valuePart);
    QHttpPart filePart;
    QString fileName = QFileInfo(path).fileName();
    // A quote in the name is escaped, so `a"b.dmp` goes as `a\"b.dmp` and the header stays well
    // formed.
    fileName.replace(QLatin1Char('"'), QLatin1String("\\\""));
    filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"dmp\"; filename=\"%1\"").arg(fileName));
    filePart.setHeader(QNetworkRequest::ContentTypeHeader,
                       QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name());
    filePart.setBodyDevice(file);
    // The file belongs to the multipart and the multipart to the reply, so both are freed with the
    // reply.
    file->setParent(multi);
    multi->append(filePart);

    QNetworkReply* reply = sessionManager()->post(makeRequest(endpointUrl(Endpoint::Statistics)), multi);
    multi->setParent(reply);
    // The upload gets its own, separate overall deadline.
    endBy(reply, kUploadDeadlineMs);
    connect(reply, &QNetworkReply::finished, this, [reply, completion] {
        reply->deleteLater();
        if (!completion)
            return;
        // Not decrypted. Only a reply that arrived counts as delivered; without one the report
        // stays for the next start instead of being deleted unsent.
        if (exchangeFailed(reply))
            completion(std::nullopt, false);
        else
            completion(QString::fromUtf8(reply->readAll()), true);
    });
}

void WebModel::requestGuide() {
    QPointer<WebModel> self(this);
    auto handler = [self](const Reply& reply) {
        if (!self)
            return;
        // Cleared first: a failed or undecodable reply leaves no guide, and the notifications
        // still go out.
        self->guideModel_.reset();
        if (std::optional<GuideResponse> decoded = decodeReply<GuideResponse>(reply)) {
            auto model = std::make_shared<GuideModel>(std::move(*decoded));
            model->decodeGuideImages();
            self->guideModel_ = std::move(model);
        }
        platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
        center.post(newFeatureUpdatedNotification);
        QVariantMap userInfo;
        // The left panel travels with the leaflet notification only when a guide was decoded.
        if (self->guideModel_)
            userInfo.insert(leftPanelUserInfoKey, QVariant::fromValue(self->guideModel_->leftPanel()));
        center.post(leafletUpdatedNotification, userInfo);
    };
    postForm(Endpoint::Statistics, 214, versionPayload(clientId(), AppInfo::version()), handler);
}

void WebModel::sendFeedback(qint64 type, const QString& content, const QString& contact, TextCompletion completion) {
    postForm(Endpoint::Statistics, 26, feedbackPayload(clientId(), type, content, contact),
             [completion](const Reply& reply) {
                 if (completion)
                     completion(reply.text);
             });
}

// ---- Timers ----

std::optional<QDateTime> WebModel::nextMidnightFire(const QDateTime& now, quint32 r, const QTimeZone& zone) {
    // Tomorrow by the given zone's calendar. startOfDay gives the first valid time of that day
    // where a change of clock skips midnight, and is invalid only when the day has no start.
    const QDate tomorrow = now.toTimeZone(zone).date().addDays(1);
    const QDateTime midnight = tomorrow.startOfDay(zone);
    if (!midnight.isValid())
        return std::nullopt;
    // The offset spreads clients after midnight: r = 0 gives exactly midnight, and the largest r
    // (4294967295) gives about 59.99 s.
    const double offsetSeconds = double(r) / 8589934591.0 * 120.0;
    return midnight.addMSecs(qint64(offsetSeconds * 1000.0));
}

QDateTime WebModel::followingFire(const QDateTime& scheduled, const QDateTime& now) {
    QDateTime next = scheduled.addDays(1);
    // After a sleep over several midnights the missed days are skipped, not sent one by one.
    while (next.isValid() && next <= now)
        next = next.addDays(1);
    return next;
}

void WebModel::startTimers() {
    // The guide is asked for 2 s after the timers start.
    QTimer::singleShot(2000, this, [this] { refreshGudieInfo(); });
    midnightFire_ = nextMidnightFire(now(), platform::random32(), QTimeZone::systemTimeZone());
    // When no midnight can be worked out, no timer is made and no heartbeat is ever scheduled.
    if (!midnightFire_)
        return;
    midnightTimer_ = new QTimer(this);
    midnightTimer_->setSingleShot(true);
    // Steps of at most a minute against the wall clock: the monotonic timer stops in suspend.
    connect(midnightTimer_, &QTimer::timeout, this, &WebModel::checkMidnightTimer);
    armMidnightTimer();
}

void WebModel::armMidnightTimer() {
    if (!midnightTimer_ || !midnightFire_)
        return;
    const qint64 remaining = now().msecsTo(*midnightFire_);
    // A fire time already past gives 0 and fires at once; one three hours away waits 60 s, and
    // then the clock is checked again.
    midnightTimer_->start(int(std::clamp<qint64>(remaining, 0, kMidnightCheckStepMs)));
}

void WebModel::checkMidnightTimer() {
    if (!midnightFire_)
        return;
    const QDateTime current = now();
    // Compared against the wall clock, so a midnight passed during sleep is caught on the first
    // check after waking.
    if (current >= *midnightFire_) {
        midnightRefresh();
        const QDateTime next = followingFire(*midnightFire_, current);
        if (next.isValid())
            midnightFire_ = next;
        else
            midnightFire_.reset();  // the calendar gives no date: the timer stops
    }
    // Re-armed after every check; once the fire time is cleared, armMidnightTimer does nothing and
    // the timer stays stopped.
    armMidnightTimer();
}

void WebModel::setClockForTesting(std::function<QDateTime()> clock) {
    clock_ = std::move(clock);
    // Only fills in a missing fire time; no timer is made here.
    if (!midnightFire_)
        midnightFire_ = nextMidnightFire(now(), platform::random32(), QTimeZone::systemTimeZone());
}

QDateTime WebModel::now() const {
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

void WebModel::refreshGudieInfo(QObject*) {
    requestGuide();
}

void WebModel::midnightRefresh() {
    // Each midnight heartbeat sends the fixed "1000" as its "n".
    sendHeartbeat(HeartBeatType::MidNight, QStringLiteral("1000"));
}
