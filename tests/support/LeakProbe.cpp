// Leaks 4242 bytes on purpose inside a slot run by Qt's event loop, so that
// every frame around the allocation is Qt's. The leak check must report it:
// the suppressions may name only the Qt and fontconfig functions that leak
// themselves, never whole Qt libraries.

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {
void* volatile g_sink = nullptr;
} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTimer::singleShot(0, &app, [&app] {
    char* lost = new char[4242];
    std::memset(lost, 1, 4242);
    g_sink = lost;
    g_sink = nullptr;  // the last pointer to it goes
    app.quit();
  });
  return app.exec();
}
