import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// CataloguePage: the first page of the lessons section's stack. With no catalogue to show, only
// the fetching or failure notice; else a glass bar (title, view switch, practised time) over the
// home (by subject, or its search results while filtering) or the list with its filters.
// CatalogueState holds the choices and every rule; this draws them.
Item {
    id: page
    // The section whose stack the page stands on: its open operations and its slots.
    required property Item section
    property QtObject lessons: section.lessons
    readonly property CatalogueState model: catalogueState
    readonly property bool wide: catalogueState.wide(section.screenWidth)
    readonly property bool phone: section.phone

    CatalogueState {
        id: catalogueState
        lessons: page.lessons
    }

    Texts { id: texts }

    // ---- no catalogue to show ----
    Column {
        id: unavailable
        objectName: "lessons-notice"
        visible: catalogueState.unavailable
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 16
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: catalogueState.fetching
            running: visible
        }
        Text {
            objectName: catalogueState.fetching ? "lessons-fetching" : "lessons-unavailable"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: catalogueState.unavailableText
            color: page.Look.ink
        }
        Button {
            objectName: "lessons-try-again"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: catalogueState.canTryAgain
            highlighted: true
            text: texts.tryAgain
            onClicked: catalogueState.tryAgain()
        }
    }

    // ---- the bar ----
    GlassBar {
        id: bar
        objectName: "lessons-bar"
        visible: !catalogueState.unavailable
        anchors.left: parent.left
        anchors.right: parent.right
        route: page
        leading: page.wide ? barTitle : null
        title: catalogueState.viewSwitch ? viewSwitch : undefined
        actions: practised
    }
    Component {
        id: barTitle
        Text {
            objectName: "lessons-title"
            leftPadding: 10
            rightPadding: 10
            text: texts.lessonsSection
            font.bold: true
            font.pixelSize: 16
            color: page.GlassInk.ink
        }
    }
    Component {
        id: viewSwitch
        Row {
            objectName: "lessons-view"
            Repeater {
                model: [true, false]
                delegate: Button {
                    required property bool modelData
                    objectName: modelData ? "lessons-view-subjects" : "lessons-view-list"
                    flat: true
                    checkable: true
                    checked: catalogueState.home === modelData
                    padding: page.phone ? 10 : 6
                    text: (page.wide ? (modelData ? Icons.viewGrid : Icons.viewList) + " " : "")
                          + (modelData ? texts.lessonsSubjectsView : texts.lessonsListView)
                    onClicked: catalogueState.pickView(modelData)
                }
            }
        }
    }
    Component {
        id: practised
        Text {
            objectName: "lessons-practised"
            leftPadding: 10
            rightPadding: 10
            text: page.phone ? Icons.clock + " " + catalogueState.practisedShort : catalogueState.practisedLong
            font: page.Look.label
            color: page.Look.labelColour
            HoverHandler { id: hover }
            ToolTip.visible: page.phone && hover.hovered
            ToolTip.text: catalogueState.practisedLong
        }
    }

    // ---- the views ----
    Loader {
        id: body
        objectName: "lessons-body"
        visible: !catalogueState.unavailable
        active: !catalogueState.unavailable
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        sourceComponent: catalogueState.home ? homeView : listView
    }

    // The search field of both views.
    Component {
        id: searchField
        TextField {
            objectName: "lessons-search"
            placeholderText: texts.lessonsSearchHint
            leftPadding: 30
            text: catalogueState.searchText
            onTextEdited: catalogueState.searchText = text
            Text {
                x: 9
                anchors.verticalCenter: parent.verticalCenter
                text: Icons.search
                font.family: Icons.family
                color: page.Look.faint
            }
        }
    }
    // The four filter drop-downs (three without styles).
    Component {
        id: filterRow
        Flow {
            spacing: 16
            Repeater {
                model: catalogueState.filters
                delegate: ComboBox {
                    required property var modelData
                    objectName: "filter-" + modelData.key
                    // As wide as its longest choice, so that no choice is cut (the French ones are long).
                    implicitContentWidthPolicy: ComboBox.WidestText
                    model: modelData.labels
                    currentIndex: modelData.index
                    onActivated: index => catalogueState.chooseFilter(modelData.key, index)
                }
            }
        }
    }
    component Heading: Text {
        textFormat: Text.PlainText
        font: Look.label
        color: Look.labelColour
    }
    Component {
        id: notices
        Column {
            spacing: 16
            Text {
                objectName: "lessons-progress-notice"
                width: parent.width
                visible: text !== ""
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: catalogueState.progressNotice
                color: page.Look.danger
            }
            Text {
                objectName: "lessons-problems"
                width: parent.width
                visible: text !== ""
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: catalogueState.problemsNotice
                font: page.Look.label
                color: page.Look.labelColour
            }
        }
    }
    Component {
        id: continueCard
        Column {
            Heading { text: texts.lessonsContinueHeading }
            Item { width: 1; height: 8 }
            LessonCard {
                objectName: "continue-card"
                width: parent.width
                lesson: catalogueState.continueCard
                onTapped: page.section.open(catalogueState.continueCard.id)
            }
            Item { width: 1; height: 12 }
        }
    }
    // A slot for a view of programs, built elsewhere; empty until given. The view gets the
    // lessons model where it declares it, and its openLesson signal opens on the section's stack.
    component ProgramSlot: Loader {
        property Component view: null
        property QtObject lessons: null
        property Item section: null
        active: view !== null
        sourceComponent: view
        onLoaded: {
            if ("lessons" in item)
                item.lessons = Qt.binding(() => lessons);
            if (item.openLesson && section)
                item.openLesson.connect(section.open);
        }
    }

    Component {
        id: homeView
        Flickable {
            id: home
            objectName: "lessons-home"
            clip: true
            contentHeight: column.implicitHeight + 22 + 48
            Column {
                id: column
                x: 28
                y: 22
                width: home.width - 56
                RowLayout {
                    width: Math.min(620, column.width)
                    spacing: 8
                    Loader {
                        Layout.fillWidth: true
                        sourceComponent: searchField
                    }
                    ToolButton {
                        objectName: "filters"
                        text: Icons.filter
                        font.family: Icons.family
                        checkable: true
                        checked: catalogueState.filtersSelected
                        ToolTip.visible: hovered
                        ToolTip.text: texts.lessonsFilters
                        onClicked: catalogueState.filtersShown = !catalogueState.filtersShown
                    }
                }
                Item { width: 1; height: 8; visible: catalogueState.filtersShown }
                Loader {
                    objectName: "lessons-filter-panel"
                    width: column.width
                    active: catalogueState.filtersShown
                    visible: active
                    sourceComponent: filterRow
                }
                Item { width: 1; height: 16 }

                // While filtering: the matching nodes.
                Column {
                    objectName: "lessons-results"
                    visible: catalogueState.filtering
                    width: column.width
                    Heading { text: catalogueState.foundText }
                    Item { width: 1; height: 8 }
                    Repeater {
                        model: catalogueState.filtering ? catalogueState.resultTiles : []
                        delegate: Column {
                            required property var modelData
                            width: column.width
                            NodeTile {
                                width: parent.width
                                node: parent.modelData
                                onOpenLesson: id => page.section.open(id)
                                onOpenMap: id => page.section.openMap(id)
                            }
                            Item { width: 1; height: 8 }
                        }
                    }
                    Text {
                        visible: catalogueState.noMatch
                        textFormat: Text.PlainText
                        text: texts.lessonsNoMatch
                        color: page.Look.ink
                    }
                }

                // Else the sections.
                Column {
                    objectName: "lessons-sections"
                    visible: !catalogueState.filtering
                    width: column.width
                    Loader {
                        width: column.width
                        active: catalogueState.continueCard.id !== undefined
                        visible: active
                        sourceComponent: continueCard
                    }
                    ProgramSlot {
                        objectName: "program-today-slot"
                        width: column.width
                        view: page.section.programToday
                        lessons: page.lessons
                        section: page.section
                    }
                    Column {
                        visible: catalogueState.readyTiles.length > 0
                        width: column.width
                        Heading { text: catalogueState.readyHeading }
                        Item { width: 1; height: 8 }
                        Grid {
                            id: ready
                            objectName: "lessons-ready"
                            readonly property real itemWidth: catalogueState.itemWidth(column.width, catalogueState.tileLeast)
                            columns: catalogueState.columns(column.width, catalogueState.tileLeast)
                            columnSpacing: 10
                            rowSpacing: 10
                            Repeater {
                                model: catalogueState.filtering ? [] : catalogueState.readyTiles
                                delegate: NodeTile {
                                    required property var modelData
                                    width: ready.itemWidth
                                    node: modelData
                                    onOpenLesson: id => page.section.open(id)
                                    onOpenMap: id => page.section.openMap(id)
                                }
                            }
                        }
                        Item { width: 1; height: 24 }
                    }
                    Repeater {
                        model: catalogueState.filtering ? [] : catalogueState.groups
                        delegate: Column {
                            id: group
                            required property var modelData
                            width: column.width
                            Heading { text: group.modelData.label }
                            Item { width: 1; height: 8 }
                            Grid {
                                id: cards
                                readonly property real itemWidth: catalogueState.itemWidth(column.width, catalogueState.subjectLeast)
                                columns: catalogueState.columns(column.width, catalogueState.subjectLeast)
                                columnSpacing: 10
                                rowSpacing: 10
                                Repeater {
                                    model: group.modelData.subjects
                                    delegate: SubjectCard {
                                        required property var modelData
                                        width: cards.itemWidth
                                        subject: modelData
                                        onTapped: page.section.openTrack(modelData.key)
                                    }
                                }
                            }
                            Item { width: 1; height: 22 }
                        }
                    }
                    ProgramSlot {
                        objectName: "program-shelf-slot"
                        width: column.width
                        view: page.section.programShelf
                        lessons: page.lessons
                        section: page.section
                    }
                }
                Loader {
                    width: column.width
                    sourceComponent: notices
                }
            }
        }
    }

    Component {
        id: listView
        Flickable {
            id: list
            objectName: "lessons-list"
            clip: true
            contentHeight: column.implicitHeight + 32
            Column {
                id: column
                x: 16
                y: 16
                width: list.width - 32
                Loader {
                    width: column.width
                    active: catalogueState.continueCard.id !== undefined
                    visible: active
                    sourceComponent: continueCard
                }
                ProgramSlot {
                    objectName: "program-today-slot"
                    width: column.width
                    view: page.section.programToday
                    lessons: page.lessons
                    section: page.section
                }
                Heading { text: texts.lessonsCatalogueHeading }
                Item { width: 1; height: 8 }
                Loader {
                    width: Math.min(620, column.width)
                    sourceComponent: searchField
                }
                ComboBox {
                    objectName: "lessons-language"
                    implicitContentWidthPolicy: ComboBox.WidestText
                    model: catalogueState.languageFilter.labels
                    currentIndex: catalogueState.languageFilter.index || 0
                    onActivated: index => catalogueState.chooseLanguage(index)
                }
                Loader {
                    width: column.width
                    sourceComponent: filterRow
                }
                Flow {
                    objectName: "lessons-kinds"
                    width: column.width
                    spacing: 8
                    Repeater {
                        model: catalogueState.kindChips
                        delegate: Button {
                            required property var modelData
                            objectName: "kind-" + modelData.kind
                            checkable: true
                            checked: modelData.selected
                            text: modelData.label
                            onClicked: {
                                checked = Qt.binding(() => modelData.selected);
                                catalogueState.kind = modelData.kind;
                            }
                        }
                    }
                }
                Item { width: 1; height: 12 }
                Repeater {
                    model: catalogueState.home ? [] : catalogueState.cards
                    delegate: Column {
                        required property var modelData
                        width: column.width
                        LessonCard {
                            width: parent.width
                            lesson: parent.modelData
                            onTapped: page.section.open(parent.modelData.id)
                        }
                        Item { width: 1; height: 10 }
                    }
                }
                Text {
                    visible: catalogueState.noMatch
                    textFormat: Text.PlainText
                    text: texts.lessonsNoMatch
                    color: page.Look.ink
                }
                Item { width: 1; height: 16; visible: catalogueState.problemsNotice !== "" }
                Loader {
                    width: column.width
                    sourceComponent: notices
                }
            }
        }
    }
}
