// A platform plugin that only describes itself as the toolkit's Wayland
// platform, so that the display check meets an installed Wayland platform
// where none is installed. The check reads its description without loading
// it; the tests that use it never let the toolkit get that far.

#include <QObject>
#include <QtPlugin>

class FakeWaylandPlatform final : public QObject {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE
                    "fake_wayland_plugin.json")
};

#include "fake_wayland_plugin.moc"
