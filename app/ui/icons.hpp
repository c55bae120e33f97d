/*
 * Turns named code points into one-character strings and hands them to QML, along with the
 * functions that load the fonts to draw them. A name travels from its constant in the namespace
 * icon through iconText and an accessor of Icons to the property that QML reads, so a new icon for
 * QML needs all three: constant, property and accessor. The strings carry no font of their own:
 * they show as icons only in a text that uses the icon font or falls back on it. Constructing
 * Icons loads the fonts, if that has not happened yet.
 */
#pragma once
// The app's own fonts and its icons. Every icon on the screens is a code point of the Material
// Icons font that the app ships; the names below are the only place those code points are written.
// Ondrel Symbols, also shipped, carries the typographic signs of sentences (arrows, ♯ ♭ ♩ ♪, − ≤,
// ✓ ★) and stands behind every text font together with the icon font, so that neither a sign nor
// an icon inside a text depends on a font the platform may lack.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace ondrel::app {

// This must be the family name that the font file itself declares, since fonts are looked up by it
// once the file is loaded. The result of useShippedFonts tells whether the files loaded, not
// whether this name matches them. It is converted with fromLatin1, so it must stay within Latin-1.
inline constexpr const char* iconFontFamily = "Material Icons";
// useShippedFonts puts this family ahead of the icon font in the fall-back list, so a character
// that both fonts hold, and the text's own font lacks, comes from this one. Both names are left
// out when the fall-backs are handed to the installed families, so neither font is set behind
// itself.
inline constexpr const char* symbolFontFamily = "Ondrel Symbols";

// The fonts' files in the app's resources.
QStringList shippedFontFiles();
// The families of those fonts.
QStringList shippedFontFamilies();

// Loads the shipped fonts once and puts the symbol and icon fonts behind every installed family
// and behind the application font, which becomes the family that the platform's choice resolves
// to. Called before any screen is made (registerQmlModule); false when a font failed to load.
bool useShippedFonts();

namespace icon {
// The constants all lie in Unicode's private use area, U+E000 to U+F8FF, where no standard
// character lives, so ordinary text never turns into an icon by accident. The meaning of each
// value therefore rests on the font alone, and another font may draw something else there. A value
// must fit the 16 bits of char16_t: 0x1F3B5, for example, would be cut down to 0xF3B5 by this form
// of initialisation.
inline constexpr char16_t add = 0xE145;
inline constexpr char16_t album = 0xE019;
inline constexpr char16_t arrowBack = 0xE5C4;
inline constexpr char16_t arrowDown = 0xE5DB;
inline constexpr char16_t arrowForward = 0xE5C8;
inline constexpr char16_t arrowUp = 0xE5D8;
inline constexpr char16_t barChart = 0xE26B;
inline constexpr char16_t block = 0xE14B;
inline constexpr char16_t bolt = 0xEA0B;
inline constexpr char16_t book = 0xEA19;
inline constexpr char16_t bookmark = 0xE866;
inline constexpr char16_t check = 0xE5CA;
inline constexpr char16_t circle = 0xE836;
inline constexpr char16_t clock = 0xE8B5;
inline constexpr char16_t close = 0xE5CD;
inline constexpr char16_t cloud = 0xE2BD;
inline constexpr char16_t download = 0xE2C4;
// This is a different code point from arrowDown (0xE5DB) and expandMore (0xE5CF), just as dropUp
// differs from arrowUp and expandLess. The names are close, but swapping one for another changes
// the picture drawn.
inline constexpr char16_t dropDown = 0xE5C5;
inline constexpr char16_t dropUp = 0xE5C7;
inline constexpr char16_t ear = 0xE023;
inline constexpr char16_t edit = 0xE3C9;
inline constexpr char16_t equalizer = 0xE01D;
inline constexpr char16_t expandLess = 0xE5CE;
inline constexpr char16_t expandMore = 0xE5CF;
inline constexpr char16_t file = 0xE873;
inline constexpr char16_t filter = 0xE152;
inline constexpr char16_t first = 0xE5DC;
inline constexpr char16_t fit = 0xEA10;
inline constexpr char16_t flag = 0xE153;
inline constexpr char16_t folder = 0xE2C7;
inline constexpr char16_t folderOpen = 0xE2C8;
inline constexpr char16_t fork = 0xE0B6;
inline constexpr char16_t fullscreen = 0xE5D0;
inline constexpr char16_t hand = 0xE925;
inline constexpr char16_t hourglass = 0xE88B;
inline constexpr char16_t info = 0xE88E;
inline constexpr char16_t input = 0xE890;
inline constexpr char16_t label = 0xE892;
inline constexpr char16_t layers = 0xE53B;
inline constexpr char16_t libraryMusic = 0xE030;
inline constexpr char16_t lock = 0xE897;
inline constexpr char16_t menu = 0xE5D2;
inline constexpr char16_t mic = 0xE029;
inline constexpr char16_t more = 0xE5D4;
inline constexpr char16_t musicNote = 0xE405;
inline constexpr char16_t musicQueue = 0xE03D;
inline constexpr char16_t openInNew = 0xE89E;
// Like remove further down, this name also belongs to a C function: pause on POSIX systems, remove
// in the standard library. The namespace keeps the constants apart from them. A using directive
// for the namespace would make the plain names ambiguous wherever those functions are declared, so
// write icon::pause in full.
inline constexpr char16_t pause = 0xE034;
inline constexpr char16_t people = 0xE7FB;
inline constexpr char16_t phone = 0xE32C;
// C++ code can pass this straight to iconText without going through Icons. Nothing on that path
// loads the fonts, so it relies on useShippedFonts having run before the text is drawn.
inline constexpr char16_t play = 0xE037;
inline constexpr char16_t power = 0xE8AC;
inline constexpr char16_t record = 0xE061;
inline constexpr char16_t redo = 0xE15A;
inline constexpr char16_t refresh = 0xE5D5;
inline constexpr char16_t remove = 0xE15B;
inline constexpr char16_t repeat = 0xE040;
inline constexpr char16_t replay = 0xE042;
inline constexpr char16_t search = 0xE8B6;
inline constexpr char16_t settings = 0xE8B8;
inline constexpr char16_t skipNext = 0xE044;
inline constexpr char16_t skipPrevious = 0xE045;
inline constexpr char16_t speaker = 0xE32D;
// The highest code point in the list, still below the end of the private use area at U+F8FF. Like
// the others it takes a single UTF-16 unit, with no surrogate pair, which is what lets iconText
// build its string from one QChar.
inline constexpr char16_t stairs = 0xF1A9;
inline constexpr char16_t star = 0xE838;
inline constexpr char16_t starOutline = 0xE83A;
inline constexpr char16_t stop = 0xE047;
inline constexpr char16_t stopCircle = 0xEF71;
inline constexpr char16_t swap = 0xE8D4;
inline constexpr char16_t timer = 0xE425;
inline constexpr char16_t touch = 0xE913;
inline constexpr char16_t trash = 0xE872;
inline constexpr char16_t undo = 0xE166;
// The order of the list carries no meaning, since each constant is reached by name: this one
// follows undo here and stopCircle among the accessors.
inline constexpr char16_t trophy = 0xEA23;  // a cup with handles
inline constexpr char16_t tune = 0xE429;
inline constexpr char16_t upload = 0xE2C6;
inline constexpr char16_t viewGrid = 0xE8F0;
inline constexpr char16_t viewList = 0xE8EF;
inline constexpr char16_t volumeOff = 0xE04F;
inline constexpr char16_t volumeUp = 0xE050;
inline constexpr char16_t warning = 0xE002;
inline constexpr char16_t wave = 0xE1B8;
}  // namespace icon

// The icon as a one-character text in the icon font.
inline QString iconText(char16_t code) { return QString(QChar(code)); }

// The icons for QML: Icons.family, and each icon by name (Icons.play) as its text. A misspelt
// name reads as undefined, which QML reports where it is bound.
class Icons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)
    Q_PROPERTY(QString add READ add CONSTANT)
    Q_PROPERTY(QString album READ album CONSTANT)
    Q_PROPERTY(QString arrowBack READ arrowBack CONSTANT)
    Q_PROPERTY(QString arrowDown READ arrowDown CONSTANT)
    Q_PROPERTY(QString arrowForward READ arrowForward CONSTANT)
    Q_PROPERTY(QString arrowUp READ arrowUp CONSTANT)
    Q_PROPERTY(QString barChart READ barChart CONSTANT)
    Q_PROPERTY(QString block READ block CONSTANT)
    Q_PROPERTY(QString bolt READ bolt CONSTANT)
    Q_PROPERTY(QString book READ book CONSTANT)
    Q_PROPERTY(QString bookmark READ bookmark CONSTANT)
    Q_PROPERTY(QString check READ check CONSTANT)
    Q_PROPERTY(QString circle READ circle CONSTANT)
    Q_PROPERTY(QString clock READ clock CONSTANT)
    Q_PROPERTY(QString close READ close CONSTANT)
    Q_PROPERTY(QString cloud READ cloud CONSTANT)
    Q_PROPERTY(QString download READ download CONSTANT)
    Q_PROPERTY(QString dropDown READ dropDown CONSTANT)
    Q_PROPERTY(QString dropUp READ dropUp CONSTANT)
    Q_PROPERTY(QString ear READ ear CONSTANT)
    Q_PROPERTY(QString edit READ edit CONSTANT)
    Q_PROPERTY(QString equalizer READ equalizer CONSTANT)
    Q_PROPERTY(QString expandLess READ expandLess CONSTANT)
    Q_PROPERTY(QString expandMore READ expandMore CONSTANT)
    Q_PROPERTY(QString file READ file CONSTANT)
    Q_PROPERTY(QString filter READ filter CONSTANT)
    Q_PROPERTY(QString first READ first CONSTANT)
    Q_PROPERTY(QString fit READ fit CONSTANT)
    Q_PROPERTY(QString flag READ flag CONSTANT)
    Q_PROPERTY(QString folder READ folder CONSTANT)
    Q_PROPERTY(QString folderOpen READ folderOpen CONSTANT)
    Q_PROPERTY(QString fork READ fork CONSTANT)
    Q_PROPERTY(QString fullscreen READ fullscreen CONSTANT)
    Q_PROPERTY(QString hand READ hand CONSTANT)
    Q_PROPERTY(QString hourglass READ hourglass CONSTANT)
    Q_PROPERTY(QString info READ info CONSTANT)
    Q_PROPERTY(QString input READ input CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString layers READ layers CONSTANT)
    Q_PROPERTY(QString libraryMusic READ libraryMusic CONSTANT)
    Q_PROPERTY(QString lock READ lock CONSTANT)
    Q_PROPERTY(QString menu READ menu CONSTANT)
    Q_PROPERTY(QString mic READ mic CONSTANT)
    Q_PROPERTY(QString more READ more CONSTANT)
    Q_PROPERTY(QString musicNote READ musicNote CONSTANT)
    Q_PROPERTY(QString musicQueue READ musicQueue CONSTANT)
    Q_PROPERTY(QString openInNew READ openInNew CONSTANT)
    Q_PROPERTY(QString pause READ pause CONSTANT)
    Q_PROPERTY(QString people READ people CONSTANT)
    Q_PROPERTY(QString phone READ phone CONSTANT)
    Q_PROPERTY(QString play READ play CONSTANT)
    Q_PROPERTY(QString power READ power CONSTANT)
    Q_PROPERTY(QString record READ record CONSTANT)
    Q_PROPERTY(QString redo READ redo CONSTANT)
    Q_PROPERTY(QString refresh READ refresh CONSTANT)
    Q_PROPERTY(QString remove READ remove CONSTANT)
    Q_PROPERTY(QString repeat READ repeat CONSTANT)
    Q_PROPERTY(QString replay READ replay CONSTANT)
    Q_PROPERTY(QString search READ search CONSTANT)
    Q_PROPERTY(QString settings READ settings CONSTANT)
    Q_PROPERTY(QString skipNext READ skipNext CONSTANT)
    Q_PROPERTY(QString skipPrevious READ skipPrevious CONSTANT)
    Q_PROPERTY(QString speaker READ speaker CONSTANT)
    Q_PROPERTY(QString stairs READ stairs CONSTANT)
    Q_PROPERTY(QString star READ star CONSTANT)
    Q_PROPERTY(QString starOutline READ starOutline CONSTANT)
    Q_PROPERTY(QString stop READ stop CONSTANT)
    Q_PROPERTY(QString stopCircle READ stopCircle CONSTANT)
    Q_PROPERTY(QString trophy READ trophy CONSTANT)
    Q_PROPERTY(QString swap READ swap CONSTANT)
    Q_PROPERTY(QString timer READ timer CONSTANT)
    Q_PROPERTY(QString touch READ touch CONSTANT)
    Q_PROPERTY(QString trash READ trash CONSTANT)
    Q_PROPERTY(QString undo READ undo CONSTANT)
    Q_PROPERTY(QString tune READ tune CONSTANT)
    Q_PROPERTY(QString upload READ upload CONSTANT)
    Q_PROPERTY(QString viewGrid READ viewGrid CONSTANT)
    Q_PROPERTY(QString viewList READ viewList CONSTANT)
    Q_PROPERTY(QString volumeOff READ volumeOff CONSTANT)
    Q_PROPERTY(QString volumeUp READ volumeUp CONSTANT)
    Q_PROPERTY(QString warning READ warning CONSTANT)
    Q_PROPERTY(QString wave READ wave CONSTANT)
  public:
    // The default argument lets the QML engine create the singleton by itself, which it does when
    // QML first uses it. The constructor calls useShippedFonts, whose work sits in a static local:
    // a second engine's instance, or an earlier call at start, costs no second load. Its result is
    // not looked at here, so the object exists and returns its strings even when a font failed to
    // load. A QGuiApplication must exist by then, as the font database and the application font
    // depend on it.
    explicit Icons(QObject* parent = nullptr);
    // Meant for the font family of a QML text that shows an icon, so that the icon font is asked
    // first. With another family, the icon appears only through the fall-backs, and only if that
    // family has no glyph of its own at the code point.
    QString family() const { return QString::fromLatin1(iconFontFamily); }
    // The icon:: qualifier is needed here and in the accessors below: inside the class, plain add
    // would name this member function, not the constant. The value 0xE145 becomes one QChar and
    // then a string of length 1. The string is built anew on each call but is equal each time, as
    // the CONSTANT property promises; QML does not watch such a property for changes.
    QString add() const { return iconText(icon::add); }
    QString album() const { return iconText(icon::album); }
    QString arrowBack() const { return iconText(icon::arrowBack); }
    QString arrowDown() const { return iconText(icon::arrowDown); }
    QString arrowForward() const { return iconText(icon::arrowForward); }
    QString arrowUp() const { return iconText(icon::arrowUp); }
    QString barChart() const { return iconText(icon::barChart); }
    QString block() const { return iconText(icon::block); }
    QString bolt() const { return iconText(icon::bolt); }
    QString book() const { return iconText(icon::book); }
    QString bookmark() const { return iconText(icon::bookmark); }
    QString check() const { return iconText(icon::check); }
    QString circle() const { return iconText(icon::circle); }
    QString clock() const { return iconText(icon::clock); }
    // The accessors are neither slots nor invokable, so QML reaches them only through the property
    // whose READ names them. Renaming one means changing its READ entry too, or the code that moc
    // generates does not compile; renaming the property itself is noticed only when QML runs or is
    // linted.
    QString close() const { return iconText(icon::close); }
    QString cloud() const { return iconText(icon::cloud); }
    QString download() const { return iconText(icon::download); }
    QString dropDown() const { return iconText(icon::dropDown); }
    QString dropUp() const { return iconText(icon::dropUp); }
    QString ear() const { return iconText(icon::ear); }
    QString edit() const { return iconText(icon::edit); }
    QString equalizer() const { return iconText(icon::equalizer); }
    QString expandLess() const { return iconText(icon::expandLess); }
    QString expandMore() const { return iconText(icon::expandMore); }
    QString file() const { return iconText(icon::file); }
    QString filter() const { return iconText(icon::filter); }
    QString first() const { return iconText(icon::first); }
    QString fit() const { return iconText(icon::fit); }
    QString flag() const { return iconText(icon::flag); }
    QString folder() const { return iconText(icon::folder); }
    QString folderOpen() const { return iconText(icon::folderOpen); }
    QString fork() const { return iconText(icon::fork); }
    QString fullscreen() const { return iconText(icon::fullscreen); }
    QString hand() const { return iconText(icon::hand); }
    QString hourglass() const { return iconText(icon::hourglass); }
    QString info() const { return iconText(icon::info); }
    QString input() const { return iconText(icon::input); }
    QString label() const { return iconText(icon::label); }
    QString layers() const { return iconText(icon::layers); }
    QString libraryMusic() const { return iconText(icon::libraryMusic); }
    QString lock() const { return iconText(icon::lock); }
    QString menu() const { return iconText(icon::menu); }
    QString mic() const { return iconText(icon::mic); }
    QString more() const { return iconText(icon::more); }
    QString musicNote() const { return iconText(icon::musicNote); }
    QString musicQueue() const { return iconText(icon::musicQueue); }
    QString openInNew() const { return iconText(icon::openInNew); }
    QString pause() const { return iconText(icon::pause); }
    QString people() const { return iconText(icon::people); }
    QString phone() const { return iconText(icon::phone); }
    QString play() const { return iconText(icon::play); }
    QString power() const { return iconText(icon::power); }
    QString record() const { return iconText(icon::record); }
    QString redo() const { return iconText(icon::redo); }
    QString refresh() const { return iconText(icon::refresh); }
    QString remove() const { return iconText(icon::remove); }
    QString repeat() const { return iconText(icon::repeat); }
    QString replay() const { return iconText(icon::replay); }
    QString search() const { return iconText(icon::search); }
    QString settings() const { return iconText(icon::settings); }
    QString skipNext() const { return iconText(icon::skipNext); }
    QString skipPrevious() const { return iconText(icon::skipPrevious); }
    QString speaker() const { return iconText(icon::speaker); }
    QString stairs() const { return iconText(icon::stairs); }
    // The filled and the outlined star are two code points, 0xE838 and 0xE83A, not two styles of
    // one. A view that shows an on and off state has to switch between the two strings, both one
    // character long.
    QString star() const { return iconText(icon::star); }
    QString starOutline() const { return iconText(icon::starOutline); }
    QString stop() const { return iconText(icon::stop); }
    QString stopCircle() const { return iconText(icon::stopCircle); }
    QString trophy() const { return iconText(icon::trophy); }
    QString swap() const { return iconText(icon::swap); }
    QString timer() const { return iconText(icon::timer); }
    QString touch() const { return iconText(icon::touch); }
    QString trash() const { return iconText(icon::trash); }
    QString undo() const { return iconText(icon::undo); }
    QString tune() const { return iconText(icon::tune); }
    QString upload() const { return iconText(icon::upload); }
    QString viewGrid() const { return iconText(icon::viewGrid); }
    QString viewList() const { return iconText(icon::viewList); }
    QString volumeOff() const { return iconText(icon::volumeOff); }
    QString volumeUp() const { return iconText(icon::volumeUp); }
    QString warning() const { return iconText(icon::warning); }
    // Only the matching names tie an accessor to its constant. All the constants share the type
    // char16_t and all the accessors return a QString, so a copied line that still passes the
    // previous icon compiles and shows the wrong picture. Check the name in all three places when
    // adding one after this.
    QString wave() const { return iconText(icon::wave); }
};

}  // namespace ondrel::app
