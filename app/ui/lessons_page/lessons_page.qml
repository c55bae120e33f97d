pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// LessonsPage: the lessons section, a page stack of its own with the catalogue page at the bottom.
// Every page opened from the lessons is pushed on it and stays while other sections show. While
// `shown`, a back request closes the top page (when it may); the catalogue itself is never closed.
Item {
    id: section
    // The shell that made the section (its lessons model), or none.
    property QtObject shell: null
    property QtObject lessons: shell ? shell.lessonsModel : null
    // True while the lessons section is the one the shell shows.
    property bool shown: false
    // The logical width of the app's canvas: the bar's title and segment icons need 600.
    property real screenWidth: Window.window ? Window.window.width : width
    readonly property bool phone: FixedCanvasBase.phone
    readonly property alias stack: pages
    // The section is the top page: no full-screen page (a run, the calibration) covers it on the
    // app's root stack. Only then does a back request or Escape reach its own stack.
    readonly property bool onTop: {
        const root = section.shell && ("rootStack" in section.shell) ? section.shell.rootStack : null;
        return root === null || root.depth <= 1;
    }

    // ---- the pages the section opens (a holder may give others) ----
    // A page given here is pushed with the properties named below; one that declares the signal
    // openLesson(string lessonId) has it joined to open, so the lessons it opens land on this
    // stack.
    // LessonPage { lessons; lessonId } for a theory or workout lesson.
    property Component lessonPage: Component { LessonPage { rootStack: section.shell && ("rootStack" in section.shell) ? section.shell.rootStack : null } }
    // ProgramPage { lessons; lessonId; signal openLesson } for a program.
    property Component programPage: Qt.createComponent("qrc:/Ondrel/ui/program_page/program_page.qml")
    // SongPage { lessons; lessonId } for a song.
    property Component songPage: Component { SongPage { rootStack: section.shell && ("rootStack" in section.shell) ? section.shell.rootStack : null } }
    // TrackPage { lessons; subject; signal openLesson } for a subject's track.
    property Component trackPage: Qt.createComponent("qrc:/Ondrel/ui/track_page/track_page.qml")
    // FocusMapPage { lessons; nodeId; signal openLesson } for the map around a curriculum node.
    property Component focusMapPage: Qt.createComponent("qrc:/Ondrel/ui/focus_map/focus_map.qml")
    // ProgramToday and ProgramShelf { lessons; signal openLesson } on the home (and ProgramToday
    // on the list).
    property Component programToday: Qt.createComponent("qrc:/Ondrel/ui/program_page/program_today.qml")
    property Component programShelf: Qt.createComponent("qrc:/Ondrel/ui/program_page/program_shelf.qml")

    function _push(component: Component, properties: var) {
        const pushed = pages.push(component, properties);
        if (pushed && pushed.openLesson)
            pushed.openLesson.connect(section.open);
    }
    // Opens the lesson's page by its kind on the section's stack; a master class opens nothing.
    function open(lessonId: string) {
        const catalogue = pages.get(0);
        const kind = catalogue ? catalogue.model.pageOf(lessonId) : "";
        if (kind === "lesson" && lessonPage !== null)
            _push(lessonPage, { lessons: section.lessons, lessonId: lessonId });
        else if (kind === "program" && programPage !== null)
            _push(programPage, { lessons: section.lessons, lessonId: lessonId });
        else if (kind === "song" && songPage !== null)
            _push(songPage, { lessons: section.lessons, lessonId: lessonId });
    }
    // Opens a subject's track.
    function openTrack(subject: string) {
        if (trackPage !== null)
            _push(trackPage, { lessons: section.lessons, subject: subject });
    }
    // Opens the map around a curriculum node.
    function openMap(nodeId: string) {
        if (focusMapPage !== null)
            _push(focusMapPage, { lessons: section.lessons, nodeId: nodeId });
    }
    // A back request: true when the section took it. A page that declares `mayClose` false stays.
    function back(): bool {
        if (!LessonsSection.takesBack(section.shown && section.onTop, pages.depth))
            return false;
        const top = pages.currentItem;
        if (top && ("mayClose" in top) && !top.mayClose)
            return true;
        pages.pop();
        return true;
    }

    Shortcut {
        sequences: [StandardKey.Back, "Esc"]
        enabled: LessonsSection.takesBack(section.shown && section.onTop, pages.depth)
        onActivated: section.back()
    }

    StackView {
        id: pages
        objectName: "lessons-stack"
        anchors.fill: parent
        initialItem: catalogue
    }
    Component {
        id: catalogue
        CataloguePage {
            objectName: "lessons-catalogue"
            section: section
        }
    }
}
