import QtQuick
import Ondrel

// Far gear: the child hazed and blurred, as one still image once captured.
DistantBase {
    width: implicitWidth
    height: implicitHeight
}
