#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The about dialog: program name, file version, build time, copyright and the web page. Its
// texts are filled once, at construction.
class TfrmAbout final : public QDialog {
    Q_OBJECT
  public:
    // Shows `versionText` as the program's file version.
    explicit TfrmAbout(const QString& versionText = {}, QWidget* parent = nullptr);

    // "Oct 30 2024, 17:55:03" from the compiler's __DATE__ ("Oct 30 2024", a one-digit day
    // padded with a space) and __TIME__ ("17:55:03").
    static QString BuildTimestampText(const char* date, const char* time);

    // Tells where the settings file and the log file are; until called those rows are hidden.
    void ShowFileLocations(const QString& settingsFile, const QString& logFile);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QFrame* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblBuilt = nullptr;
    QLabel* lblBuildTimestamp = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* lblInfo1 = nullptr;
    QLabel* lblInfo2 = nullptr;
    QLabel* lblInfo3 = nullptr;
    QLabel* lblSettings = nullptr;
    QLabel* lblSettingsFile = nullptr;
    QLabel* lblLog = nullptr;
    QLabel* lblLogFile = nullptr;
    QPushButton* OKButton = nullptr;
};
