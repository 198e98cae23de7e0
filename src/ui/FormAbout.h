#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmAbout;
}

// The about dialog: program name, file version, build time, copyright and the web page. Its
// texts are filled once, at construction.
class TfrmAbout final : public QDialog {
    Q_OBJECT
  public:
    // Shows `versionText` as the program's file version.
    explicit TfrmAbout(const QString& versionText = {}, QWidget* parent = nullptr);
    ~TfrmAbout() override;

    // "Oct 30 2024, 17:55:03" from the compiler's __DATE__ ("Oct 30 2024", a one-digit day
    // padded with a space) and __TIME__ ("17:55:03").
    static QString BuildTimestampText(const char* date, const char* time);

    // Tells where the settings file and the log file are; until called those rows are hidden.
    void ShowFileLocations(const QString& settingsFile, const QString& logFile);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<Ui::TfrmAbout> ui;
};
