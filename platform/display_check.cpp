#include "display_check.h"

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QSet>
#include <QString>
#include <QStringList>

#include "platform/x11_connection.h"

namespace torvelin {

namespace {

// What every platform plugin of the toolkit declares itself to be.
constexpr QLatin1StringView kPlatformPluginIid("org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3");
// The fewest bits of true colour the toolkit draws the pictures in; below
// that (8-bit displays) the window stays black.
constexpr int kLeastDepth = 15;

// The platforms the toolkit tries, in this order: the entries of
// QT_QPA_PLATFORM, separated by ';', when it is set; otherwise Wayland in a
// Wayland session, then X11.
QStringList platformsToTry() {
  const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
  if (!requested.isEmpty()) return QString::fromLocal8Bit(requested).split(u';', Qt::SkipEmptyParts);
  QStringList order;
  if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland") {
    order << QStringLiteral("wayland");
  }
  order << QStringLiteral("xcb");
  return order;
}

// An entry's platform: the toolkit takes the first ':'-separated part, the
// rest being options, and matches it in lower case.
QString platformName(const QString& entry) {
  const QStringList parts = entry.split(u':', Qt::SkipEmptyParts);
  return parts.isEmpty() ? QString() : parts.first().toLower();
}

// The platforms the toolkit has a plugin for, from the plugins' own
// descriptions, read without loading them.
QSet<QString> installedPlatforms() {
  QStringList folders;
  if (const QString own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.isEmpty()) folders << own;
  for (const QString& path : QCoreApplication::libraryPaths()) folders << path + QStringLiteral("/platforms");
  QSet<QString> names;
  for (const QString& folder : folders) {
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
      const QJsonObject description = QPluginLoader(file.absoluteFilePath()).metaData();
      if (description.value(QLatin1StringView("IID")).toString() != kPlatformPluginIid) continue;
      const QJsonArray keys =
          description.value(QLatin1StringView("MetaData")).toObject().value(QLatin1StringView("Keys")).toArray();
      for (const QJsonValue& key : keys) names.insert(key.toString().toLower());
    }
  }
  return names;
}

const char* visualClassName(std::uint8_t visualClass) {
  switch (visualClass) {
    case XCB_VISUAL_CLASS_STATIC_GRAY: return "StaticGray";
    case XCB_VISUAL_CLASS_GRAY_SCALE: return "GrayScale";
    case XCB_VISUAL_CLASS_STATIC_COLOR: return "StaticColor";
    case XCB_VISUAL_CLASS_PSEUDO_COLOR: return "PseudoColor";
    case XCB_VISUAL_CLASS_TRUE_COLOR: return "TrueColor";
    case XCB_VISUAL_CLASS_DIRECT_COLOR: return "DirectColor";
    default: return "an unknown visual class";
  }
}

// Why the screen cannot show the pictures: the toolkit draws windows in the
// screen's default visual, and draws nothing in one other than true colour
// of 15 bits or more.
std::optional<std::string> screenProblem(const xcb_screen_t& screen, const std::string& display) {
  const RootVisual root = rootVisual(screen);
  if (root.type == nullptr) return "the display '" + display + "' does not describe its default visual";
  if (root.type->_class == XCB_VISUAL_CLASS_TRUE_COLOR && root.depth >= kLeastDepth) return std::nullopt;
  return "the display '" + display + "' shows " + std::to_string(root.depth) + "-bit " +
         visualClassName(root.type->_class) + ", which is not supported: it needs TrueColor of " +
         std::to_string(kLeastDepth) + " bits or more";
}

// Why the toolkit's X11 platform cannot show the window, through the library
// that platform uses. Where there is none, `kept` receives the connection.
std::optional<std::string> x11Problem(xcb_connection_t*& kept) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return "cannot open a display: DISPLAY is not set";
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(display, &screenNumber);
  std::optional<std::string> problem = "cannot open the display '" + std::string(display) + "'";
  if (xcb_connection_has_error(connection) == 0) {
    // A server without the screen the name asks for (":0.5") fails too.
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem != 0; ++i) xcb_screen_next(&screens);
    if (screenNumber >= 0 && screens.rem != 0) problem = screenProblem(*screens.data, display);
  }
  if (problem) {
    xcb_disconnect(connection);  // also frees a connection that failed
  } else {
    kept = connection;
  }
  return problem;
}

// Why the toolkit's Wayland platform would find no compositor: none
// listens where it looks. A connection handed over in WAYLAND_SOCKET is taken
// on trust.
std::optional<std::string> waylandProblem() {
  if (qEnvironmentVariableIsSet("WAYLAND_SOCKET")) return std::nullopt;
  const QByteArray name = qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ? qgetenv("WAYLAND_DISPLAY") : "wayland-0";
  QByteArray path = name;
  if (!name.startsWith('/')) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return "cannot open a display: XDG_RUNTIME_DIR is not set";
    path = runtime + '/' + name;
  }
  struct stat found {};
  if (::stat(path.constData(), &found) == 0 && S_ISSOCK(found.st_mode)) return std::nullopt;
  return "cannot open a display: no Wayland compositor at '" + path.toStdString() + "'";
}

std::optional<std::string> displayProblem(xcb_connection_t*& kept) {
  const QStringList entries = platformsToTry();
  const QSet<QString> installed = installedPlatforms();
  // Why each kind of platform failed, told in this order of preference.
  std::optional<std::string> x11;
  std::optional<std::string> wayland;
  QStringList missing;
  for (const QString& entry : entries) {
    const QString name = platformName(entry);
    if (name.isEmpty()) continue;
    // The toolkit passes over a platform it has no plugin for, and one that
    // fails to start, to the next entry.
    if (!installed.contains(name)) {
      missing << QLatin1Char('\'') + name + QLatin1Char('\'');
    } else if (name == QLatin1StringView("xcb")) {
      x11 = x11Problem(kept);
      if (!x11) return std::nullopt;
    } else if (name.startsWith(QLatin1StringView("wayland"))) {
      wayland = waylandProblem();
      if (!wayland) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (x11) return x11;
  if (wayland) return wayland;
  if (missing.isEmpty()) return "cannot open a display: QT_QPA_PLATFORM names no platform";
  return "cannot open a display: no platform " + missing.join(QStringLiteral(" or ")).toStdString() +
         " is installed";
}

}  // namespace

DisplayCheck::DisplayCheck() { problem_ = displayProblem(connection_); }

DisplayCheck::~DisplayCheck() { release(); }

void DisplayCheck::release() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
  connection_ = nullptr;
}

}  // namespace torvelin
