#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>

#include "app/dialog_provider.h"
#include "decoder/reporting.h"
#include "decoder/settings.h"
#include "files/sample_buffer.h"

class QCheckBox;
class QComboBox;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TForm2;

// The open dialog's settings and its memory of the last confirmed file.
class TOpenDialog {
  public:
    TOpenDialog(DialogProvider& provider, QWidget* owner);

    // Runs the dialog with FileName filled in. True when a file was confirmed; FileName is
    // then its absolute path. Cancelling leaves FileName as it was.
    bool Execute();

    QString DefaultExt = QStringLiteral("WAV");
    QStringList Filter = {
        QStringLiteral("Hangfelvételek (*.wav *.WAV *.flac *.FLAC *.aif *.aiff *.AIF *.AIFF "
                       "*.w64 *.W64 *.rf64 *.RF64 *.ogg *.OGG *.oga *.opus)"),
        QStringLiteral("Wav files (*.WAV *.wav)"), QStringLiteral("All Files (*)")};
    QString FileName;

  private:
    DialogProvider& provider_;
    QWidget* owner_;
};

// The main window. The conversion runs inside Button1Click on this thread; the status
// updates keep the window alive meanwhile.
class TForm1 : public QWidget, public zantor::StatusSink {
    Q_OBJECT

  public:
    explicit TForm1(DialogProvider& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    QPushButton* Button1;  // Convert
    QPushButton* Button2;  // Load
    TOpenDialog OpenDialog1;
    QLabel* lblStatus;
    QPushButton* Button3;  // About
    QLabel* Label1;
    QLabel* Label2;
    QGroupBox* GroupBox1;
    QLineEdit* editMostPossibleLoHiLen;
    QLineEdit* editNoiseMaxLen;
    QLineEdit* editNoiseMaxDiff;
    QLineEdit* editMinLoHi;
    QLineEdit* editMaxLoHi;
    QLineEdit* editMaxPrgSize;
    QCheckBox* chkNoiseTolerant;
    // Which channel of a stereo recording is read: auto, left, right, mix (the order of
    // zantor::ChannelChoice).
    QComboBox* cmbChannel;

    void Button1Click();
    void Button2Click();
    void FormCreate();
    void Button3Click();

    void ReportStatus(const std::string& text) override;
    void PumpMessages() override;

    // The About box shown by Button3Click; the window does not own it.
    void SetAboutBox(TForm2* about) { about_ = about; }
    bool IsRunning() const { return running_; }
    const zantor::SampleBuffer& Samples() const { return samples_; }
    // The settings as the last Convert read them from the fields.
    const zantor::RecognitionSettings& Settings() const { return settings_; }

  protected:
    // A close during a run is put off until the run has ended.
    void closeEvent(QCloseEvent* event) override;

  private:
    zantor::RecognitionSettings ReadSettings();
    void SetStatus(const QString& text);

    DialogProvider& dialogs_;
    TForm2* about_ = nullptr;
    zantor::SampleBuffer samples_;
    zantor::RecognitionSettings settings_;
    bool running_ = false;
    bool closeRequested_ = false;
};
