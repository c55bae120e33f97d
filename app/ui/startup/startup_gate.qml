import QtQuick
import Ondrel

// The start-up gate: its child, unchanged; the audio dialog after the first frame.
StartupGateBase {
    id: gate
    objectName: "startup-gate"
}
