#pragma once
// Where the app reaches the TONE3000 service and the name it signs in under there, kept in one
// place. None of these is a secret: the client identifier is the publishable key the service
// issued to the app, sent in the clear in every authorization URL.
#include <QString>

namespace ondrel::app {

struct Tone3000Settings {
    // The publishable key: the prefix below followed by 32 letters, digits and dashes.
    QString clientId;
    // What every publishable client key of the service begins with.
    QString publishableKeyPrefix;
    // The service's host, reached over HTTPS on the default port.
    QString host;

    // The values the app ships with.
    static Tone3000Settings app();
};

}  // namespace ondrel::app
