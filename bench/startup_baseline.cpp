// Baseline for the start-up benchmark (bench/startup.py): an empty Qt Widgets main window, shown
// the way Korvane shows its own, so the figures compare against what Qt itself costs.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Korvane baseline"));
    window.resize(400, 300);
    window.show();
    return app.exec();
}
