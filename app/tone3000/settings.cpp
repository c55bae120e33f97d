#include "app/tone3000/settings.hpp"

namespace ondrel::app {

Tone3000Settings Tone3000Settings::app() {
    return Tone3000Settings{
        // No key has been issued to this build yet: signing in fails with "A TONE3000 publishable
        // client ID is required." until it is filled in here.
        .clientId = QString(),
        .publishableKeyPrefix = QStringLiteral("t3k_pub_"),
        .host = QStringLiteral("www.tone3000.com"),
    };
}

}  // namespace ondrel::app
