// Baseline for the start-up benchmark (bench/startup.py): a minimal Qt Widgets main window of the
// same kind as Korvane's, with a menu bar, line edits, two lists of 128 items, a check box, a text
// editor, a button and a status bar, shown the way Korvane shows its own, so the figures compare
// against what such a window costs in Qt itself.
// With --empty: an empty main window, the floor of what any Qt window costs.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

#include <cstring>

int main(int argc, char** argv) {
    const bool empty = argc > 1 && std::strcmp(argv[1], "--empty") == 0;
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(400, 300);
    if (empty) {
        window.setWindowTitle(QStringLiteral("Korvane empty baseline"));
        window.show();
        return app.exec();
    }
    window.setWindowTitle(QStringLiteral("Korvane baseline"));
    for (const char* menu : {"&File", "&View", "&Configuration", "&Help"}) {
        window.menuBar()->addMenu(QString::fromLatin1(menu))->addAction(QStringLiteral("Item"));
    }
    auto* central = new QWidget(&window);
    auto* grid = new QGridLayout(central);
    int row = 0;
    for (const char* caption : {"Address", "Port", "Interval from", "Interval to"}) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption), central), row, 0);
        grid->addWidget(new QLineEdit(central), row, 1);
        ++row;
    }
    for (const char* caption : {"Datagrams from", "Datagrams to"}) {
        auto* list = new QComboBox(central);
        for (int i = 1; i <= 128; ++i) {
            list->addItem(QString::number(i));
        }
        grid->addWidget(new QLabel(QString::fromLatin1(caption), central), row, 0);
        grid->addWidget(list, row, 1);
        ++row;
    }
    grid->addWidget(new QCheckBox(QStringLiteral("Send automatically"), central), row++, 0, 1, 2);
    auto* editor = new QPlainTextEdit(central);
    editor->setPlainText(QStringLiteral("00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff"));
    grid->addWidget(editor, row++, 0, 1, 2);
    grid->addWidget(new QPushButton(QStringLiteral("Send"), central), row, 1);
    window.setCentralWidget(central);
    window.statusBar()->addWidget(new QLabel(&window), 1);
    window.show();
    return app.exec();
}
