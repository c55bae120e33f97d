/*
 * Turns a browser sign-in into a selection of one tone with its models, and later fetches a
 * model's file through that selection. Control runs straight through select(): it builds the
 * authorization URL, waits for the callback, checks it, trades the code for a token, reads the
 * tone and then its model pages one by one. The result goes into a constant state that copies of
 * the selection share, so a download can go on after the selection object is gone. Each wait
 * suspends a coroutine, which is why values needed afterwards are copied into locals or taken by
 * value.
 */
#include "app/tone3000/select.hpp"

#include "app/tone3000/exchange.hpp"

#include <QByteArray>
#include <QCryptographicHash>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace ondrel::app {
namespace {

using Query = std::vector<std::pair<QString, QString>>;

// Plain base64 writes 32 bytes as 44 characters, the last of them "="; without the padding 43
// remain, all of which can stand in a URL unescaped.
constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// The parameters in their order, each name and value percent-encoded but for the unreserved
// characters, so a "+" or "&" in a value reaches the service as itself.
QByteArray encoded(const Query& query) {
    QByteArray out;
    for (const auto& [name, value] : query) {
        // The first pair leaves at least its "=" in out, so an "&" goes before each later pair and
        // never before the first.
        if (!out.isEmpty()) out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

QUrl serviceUrl(const QString& host, const QString& path, const Query& query = {}) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(path);
    // The text is percent-encoded already, and strict mode takes it without the repairs of the
    // tolerant mode. A value "a&b" arrives here as "a%26b" and stays one value.
    if (!query.empty()) url.setQuery(QString::fromLatin1(encoded(query)), QUrl::StrictMode);
    return url;
}

QNetworkRequest withToken(const QUrl& url, const QString& token) {
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8());
    return request;
}

// The arguments are taken by value because the coroutine must own them across its wait: a
// reference to a temporary, such as the URL that select() builds in the call, would dangle.
QCoro::Task<Json> getJson(Tone3000Http http, QUrl url, QString token) {
    QCoro::Task<Tone3000Answer> asking = exchange(std::move(http), withToken(url, token), std::nullopt, maxTone3000Answer);
    const Tone3000Answer answer = co_await asking;
    co_return jsonAnswer(answer);
}

// HTTPS with a host, no user information and no explicit port.
bool plainHttps(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
           url.userInfo().isEmpty() && url.port() == -1;
}

// Other 3xx statuses do not count: a 304 makes download() fail with its number even when it comes
// with a location.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A callback's parameter, decoded; none when absent.
std::optional<QString> parameter(const QUrlQuery& query, const QString& name) {
    // An absent parameter and an empty one stay apart here: "code=" gives an empty text, no "code"
    // at all gives none.
    if (!query.hasQueryItem(name)) return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

}  // namespace

QUrl tone3000Callback() {
    return QUrl(QStringLiteral("ondrelstudio://oauth/callback"));
}

QString randomText() {
    // Eight words of 32 bits are 32 bytes, or 256 random bits.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), static_cast<qsizetype>(sizeof words));
    return QString::fromLatin1(bytes.toBase64(base64url));
}

QString codeChallengeOf(const QString& verifier) {
    // A SHA-256 digest has 32 bytes, so a challenge is 43 characters long like the verifier that
    // randomText() gives.
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(base64url));
}

// ---- the selection ----

struct ToneSelection::Held {
    // Built once and constant from then on. The models must not be moved or added to afterwards,
    // because download() recognizes a model by its address in this vector.
    Json tone;
    std::vector<Json> models;
    QString accessToken;
    Tone3000Http http;
    QString host;
};

ToneSelection::ToneSelection(Json tone, std::vector<Json> models, QString accessToken, Tone3000Http http, QString host)
    : held_(std::make_shared<const Held>(
          Held{std::move(tone), std::move(models), std::move(accessToken), std::move(http), std::move(host)})) {}

const Json& ToneSelection::tone() const { return held_->tone; }
const std::vector<Json>& ToneSelection::models() const { return held_->models; }

QCoro::Task<std::string> ToneSelection::download(const Json& model) const {
    // Nothing of this object or of model is touched after the first wait: the shared state is held.
    std::shared_ptr<const Held> held = held_;
    bool ours = false;
    // Compares addresses, not contents, so a model copied out of the selection is refused even
    // when its JSON is equal.
    for (const Json& candidate : held->models) ours = ours || &candidate == &model;
    if (!ours) throw std::invalid_argument("Model is not in the selected tone.");
    const Json& address = member(model, "model_url");
    // A "model_url" that is not a text becomes an empty URL, which is invalid and fails the next
    // check.
    QUrl current = address.is_string()
                       ? QUrl(QString::fromStdString(address.get_ref<const std::string&>()), QUrl::StrictMode)
                       : QUrl();
    // QUrl lower-cases the host it parses, so the service's host is lower-cased too before the two
    // are compared.
    if (!plainHttps(current) || current.host() != held->host.toLower())
        throw Tone3000Error("Untrusted TONE3000 model URL.");

    // Only the first request, to the service's own URL, carries the token.
    QNetworkRequest request = withToken(current, held->accessToken);
    // The counter is the number of redirects followed so far. It runs from 0 to 5, which allows
    // six requests; a redirect in the sixth answer is the one that fails.
    for (int redirects = 0;; ++redirects) {
        QCoro::Task<Tone3000Answer> getting = exchange(held->http, request, std::nullopt, maxTone3000Model);
        const Tone3000Answer answer = co_await getting;
        // Decoding replaces byte sequences that are not UTF-8 with U+FFFD, so the text returned is
        // valid UTF-8 but may then differ from the bytes received.
        if (answer.status == 200) co_return QString::fromUtf8(answer.body).toStdString();
        if (!isRedirect(answer.status)) throw Tone3000Error(fmt::format("TONE3000 download failed ({}).", answer.status));
        if (!answer.location || redirects == 5) throw Tone3000Error("Invalid TONE3000 download redirect.");
        const QUrl next = current.resolved(QUrl::fromEncoded(*answer.location, QUrl::StrictMode));
        // The host may change here, for instance to a file host, so only the form of the URL is
        // checked.
        if (!plainHttps(next)) throw Tone3000Error("Untrusted TONE3000 download redirect.");
        current = next;
        // A fresh request rather than the old one with a new URL: the old one would take its
        // Authorization header along.
        request = QNetworkRequest(current);
    }
}

// ---- signing in ----

Tone3000Select::Tone3000Select(QUrl redirectUri, SignInWindow signIn, Tone3000Http http, Tone3000Settings settings)
    : redirectUri_(std::move(redirectUri)),
      signIn_(std::move(signIn)),
      http_(std::move(http)),
      settings_(std::move(settings)) {}

QCoro::Task<std::optional<ToneSelection>> Tone3000Select::select(std::optional<std::int64_t> loadToneId) const {
    // Copies of everything this object holds: the sign-in may outlast it.
    const QUrl redirect = redirectUri_;
    const SignInWindow signIn = signIn_;
    const Tone3000Http http = http_;
    const Tone3000Settings settings = settings_;

    // An empty prefix is refused by itself, since any client ID starts with the empty text and
    // would pass the second test.
    if (settings.publishableKeyPrefix.isEmpty() || !settings.clientId.startsWith(settings.publishableKeyPrefix))
        throw Tone3000Error("A TONE3000 publishable client ID is required.");
    // The verifier stays in this frame until the token form is sent; the authorization URL carries
    // its challenge only. The state is a separate draw that ties the callback to this sign-in.
    const QString verifier = randomText();
    const QString state = randomText();
    // One text serves both the authorization URL and the token form, as OAuth wants the same
    // redirect URI in both.
    const QString redirectText = redirect.toString(QUrl::FullyEncoded);

    Query query{{QStringLiteral("client_id"), settings.clientId},
                {QStringLiteral("redirect_uri"), redirectText},
                {QStringLiteral("response_type"), QStringLiteral("code")},
                {QStringLiteral("code_challenge"), codeChallengeOf(verifier)},
                {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                {QStringLiteral("state"), state},
                {QStringLiteral("prompt"), loadToneId ? QStringLiteral("load_tone") : QStringLiteral("select_tone")}};
    if (loadToneId) query.emplace_back(QStringLiteral("tone_id"), QString::number(*loadToneId));
    else query.emplace_back(QStringLiteral("preview"), QStringLiteral("true"));
    query.emplace_back(QStringLiteral("format"), QStringLiteral("nam"));
    query.emplace_back(QStringLiteral("architecture"), QStringLiteral("2"));
    query.emplace_back(QStringLiteral("menubar"), QStringLiteral("true"));

    QCoro::Task<QUrl> signingIn = signIn(serviceUrl(settings.host, QStringLiteral("/api/v1/oauth/authorize"), query));
    const QUrl callback = co_await signingIn;

    const QUrlQuery answered(callback);
    // The state is checked before anything else in the callback is believed, a cancellation
    // included. An absent state is an empty optional and never equals the text sent.
    if (callback.scheme() != redirect.scheme() || callback.host() != redirect.host() ||
        callback.path() != redirect.path() || parameter(answered, QStringLiteral("state")) != state)
        throw Tone3000Error("Invalid TONE3000 authorization callback.");
    if (parameter(answered, QStringLiteral("canceled")) == QStringLiteral("true")) co_return std::nullopt;
    const QString code = parameter(answered, QStringLiteral("code")).value_or(QString());
    bool toneRead = false;
    // Text such as "4x" or an empty one leaves toneRead false; "0" and negative numbers are read
    // but refused by the range check.
    const qint64 toneId = parameter(answered, QStringLiteral("tone_id")).value_or(QString()).toLongLong(&toneRead);
    if (code.isEmpty() || !toneRead || toneId <= 0) throw Tone3000Error("Incomplete TONE3000 authorization callback.");

    const QByteArray form = encoded({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                     {QStringLiteral("client_id"), settings.clientId},
                                     {QStringLiteral("redirect_uri"), redirectText},
                                     {QStringLiteral("code"), code},
                                     {QStringLiteral("code_verifier"), verifier}});
    QCoro::Task<Tone3000Answer> exchanging = exchange(
        http, QNetworkRequest(serviceUrl(settings.host, QStringLiteral("/api/v1/oauth/token"))), form, maxTone3000Answer);
    const Tone3000Answer tokenAnswer = co_await exchanging;
    const Json token = jsonAnswer(tokenAnswer);
    // A reference into token, so token has to stay alive until bearer has been copied from it.
    const Json& accessToken = member(token, "access_token");
    if (!accessToken.is_string() || accessToken.get_ref<const std::string&>().empty())
        throw Tone3000Error("Missing TONE3000 access token.");
    const QString bearer = QString::fromStdString(accessToken.get_ref<const std::string&>());

    const QString toneText = QString::number(toneId);
    QCoro::Task<Json> gettingTone =
        getJson(http, serviceUrl(settings.host, QStringLiteral("/api/v1/tones/") + toneText,
                                 {{QStringLiteral("architecture"), QStringLiteral("2")}}),
                bearer);
    Json tone = co_await gettingTone;

    std::vector<Json> models;
    for (std::int64_t page = 1;; ++page) {
        QCoro::Task<Json> gettingPage =
            getJson(http,
                    serviceUrl(settings.host, QStringLiteral("/api/v1/models"),
                               {{QStringLiteral("tone_id"), toneText},
                                {QStringLiteral("architecture"), QStringLiteral("2")},
                                {QStringLiteral("page_size"), QStringLiteral("300")},
                                {QStringLiteral("page"), QString::number(page)}}),
                    bearer);
        const Json answer = co_await gettingPage;
        const Json& data = member(answer, "data");
        if (!data.is_array()) throw Tone3000Error("Invalid TONE3000 model list.");
        for (const Json& model : data) models.push_back(model);
        const Json& totalPages = member(answer, "total_pages");
        // Without a whole number here, for example with the text "3", the page just read is taken
        // as the last.
        if (!totalPages.is_number_integer()) break;
        // An unsigned total is compared as unsigned, because one above the signed range would turn
        // negative and end the list early. A negative total ends it after the first page.
        if (totalPages.is_number_unsigned() ? static_cast<std::uint64_t>(page) >= totalPages.get<std::uint64_t>()
                                            : page >= totalPages.get<std::int64_t>())
            break;
        // Reached only when more pages are announced, so an empty last page is fine and an empty
        // earlier one is not. With a total of 101, page 100 fails here; with a total of 100, it
        // has already left the loop.
        if (data.empty() || page >= maxTone3000Pages) throw Tone3000Error("Invalid TONE3000 model pagination.");
    }
    co_return ToneSelection(std::move(tone), std::move(models), bearer, http, settings.host.toLower());
}

}  // namespace ondrel::app
