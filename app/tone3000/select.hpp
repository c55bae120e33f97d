#pragma once
// Choosing a capture on TONE3000: the sign-in with the OAuth 2 authorization code flow and PKCE
// (S256) in the platform's web sign-in window, the reading of the chosen tone and its models, and
// the download of one model's capture file.
//
// Every call goes over HTTPS with certificate verification on, and the client never follows a
// redirect by itself: JSON calls take none, and a download follows at most five by hand, sending
// the bearer token to the service's own URL only. Bodies are bounded (maxTone3000Answer for JSON,
// maxTone3000Model for a capture), so no host can exhaust memory. The access token lives in the
// selection's memory only: it is never logged, stored, or put into a failure's text.
//
// Everything runs on the UI thread.
#include "app/protocol/json.hpp"
#include "app/tone3000/settings.hpp"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ondrel::app {

// A failure of the sign-in, of a call to the service or of a download; what() is the text the
// screens show in parentheses after their own message.
struct Tone3000Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The largest JSON answer and the largest capture file read; a longer body fails with
// "Invalid TONE3000 response.".
inline constexpr std::int64_t maxTone3000Answer = std::int64_t{4} << 20;
inline constexpr std::int64_t maxTone3000Model = std::int64_t{64} << 20;
// The most pages of models read for one tone (thirty thousand models at 300 a page); a tone that
// announces more fails with "Invalid TONE3000 model pagination." rather than read without end.
inline constexpr std::int64_t maxTone3000Pages = 100;

// The HTTP client: the manager every request goes through, and the TLS configuration each request
// carries (its CA certificates are the ones a server must chain to; verification is always on).
struct Tone3000Http {
    QPointer<QNetworkAccessManager> manager;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
};

// The platform's web sign-in window: opens the authorization URL and gives the URL the service
// redirected to at the end, with its query.
using SignInWindow = std::function<QCoro::Task<QUrl>(QUrl authorization)>;

// The redirect URI that ends the app's sign-in: "ondrelstudio://oauth/callback".
QUrl tone3000Callback();

// 32 bytes from the system's secure random source, as base64url without padding (43 characters).
QString randomText();
// The PKCE S256 challenge of a verifier: the base64url form, without padding, of the SHA-256 digest
// of its UTF-8 bytes.
QString codeChallengeOf(const QString& verifier);

// A chosen tone with its models. Copies share one selection, so a model taken from a copy is a
// model of the original.
class ToneSelection {
  public:
    ToneSelection(Json tone, std::vector<Json> models, QString accessToken, Tone3000Http http, QString host);

    // The service's tone object (the callers read "id", "title" and "gear").
    const Json& tone() const;
    // Its model objects in the service's order (the callers read "id", "name" and "model_url").
    const std::vector<Json>& models() const;

    // The text of the model's capture file, decoded as UTF-8. The model must be one of models()
    // itself, not an equal copy: std::invalid_argument "Model is not in the selected tone." at
    // once. Tone3000Error "Untrusted TONE3000 model URL." for a "model_url" that is not HTTPS on
    // exactly the service's host without user information or port; "Untrusted TONE3000 download
    // redirect." for a redirect that leaves HTTPS or names user information or a port; "Invalid
    // TONE3000 download redirect." for a redirect without "location" or a sixth one; "TONE3000
    // download failed ({status})." for any other status than 200 and the redirects; "Invalid
    // TONE3000 response." for a file above maxTone3000Model.
    QCoro::Task<std::string> download(const Json& model) const;

  private:
    struct Held;
    std::shared_ptr<const Held> held_;
};

class Tone3000Select {
  public:
    // The manager of http outlives every selection made through it.
    Tone3000Select(QUrl redirectUri, SignInWindow signIn, Tone3000Http http,
                   Tone3000Settings settings = Tone3000Settings::app());

    const QUrl& redirectUri() const { return redirectUri_; }
    const Tone3000Settings& settings() const { return settings_; }

    // Signs in, lets the user pick a tone at the service (or load loadToneId there), and reads the
    // tone and every page of its models; none when the user cancelled at the service. Fails with a
    // Tone3000Error whose text says which step went wrong ("Invalid TONE3000 authorization
    // callback.", "TONE3000 request failed (500).", ...).
    QCoro::Task<std::optional<ToneSelection>> select(std::optional<std::int64_t> loadToneId = std::nullopt) const;

  private:
    QUrl redirectUri_;
    SignInWindow signIn_;
    Tone3000Http http_;
    Tone3000Settings settings_;
};

}  // namespace ondrel::app
