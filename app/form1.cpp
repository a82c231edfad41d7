#include "app/form1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <exception>

#include "decoder/convert_job.h"
#include "files/sound_input.h"
#include "ui/form2.h"
#include "ui/label.h"

namespace {

using zantor::ui::MakeLabel;

QPushButton* MakeButton(QWidget* parent, const char* name, int left, int top,
                        const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, top, 75, 25);
    button->setAutoDefault(false);
    return button;
}

// An edit field with its caption label standing 3 pixels above it.
QLineEdit* MakeLabelledEdit(QWidget* parent, const char* name, int left, int top,
                            const QString& caption, const QString& text) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(left, top, 121, 21);
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QStringLiteral("EditLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(edit);
    label->adjustSize();
    label->move(left, top - 3 - label->height());
    return edit;
}

// The reader's refusals as message boxes.
class MessageBoxSink : public zantor::MessageSink {
  public:
    MessageBoxSink(DialogProvider& dialogs, QWidget* parent) : dialogs_(dialogs), parent_(parent) {}
    void ShowMessage(const std::string& text) override {
        dialogs_.ShowMessage(parent_, QString::fromUtf8(text));
    }

  private:
    DialogProvider& dialogs_;
    QWidget* parent_;
};

int32_t ReadField(const QLineEdit* edit, int32_t defaultValue) {
    return zantor::ReadSettingOr(edit->text().toStdString(), defaultValue);
}

}  // namespace

TOpenDialog::TOpenDialog(DialogProvider& provider, QWidget* owner)
    : provider_(provider), owner_(owner) {}

bool TOpenDialog::Execute() {
    const auto chosen = provider_.GetOpenFileName(owner_, {FileName, DefaultExt, Filter});
    if (!chosen) return false;
    // Absolute, so that the name still holds whatever the current directory becomes.
    FileName = QFileInfo(*chosen).absoluteFilePath();
    return true;
}

TForm1::TForm1(DialogProvider& dialogs, QWidget* parent)
    : QWidget(parent), OpenDialog1(dialogs, this), dialogs_(dialogs) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zantor v1.01"));
    // The fixed layout was drawn for 8-point text; larger default fonts run into the buttons.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    // 473 x 311 outside; this is the client area inside a normal frame. The group box
    // reaches down to 273.
    resize(457, 273);
    move(188, 171);

    Button1 = MakeButton(this, "Button1", 376, 48, QStringLiteral("&Konvertál"));
    Button1->setEnabled(false);
    Button2 = MakeButton(this, "Button2", 376, 16, QStringLiteral("&Betölt"));
    lblStatus = MakeLabel(this, "lblStatus", 8, 56, QStringLiteral("Wav file nincs betöltve"));
    Button3 = MakeButton(this, "Button3", 376, 240, QStringLiteral("Névjegy"));
    Label1 =
        MakeLabel(this, "Label1", 48, 16,
                  QStringLiteral("Csak töltsd be akár a teljes régi kazettádat, és konvertálj!"));
    Label2 = MakeLabel(this, "Label2", 48, 32, QString());

    GroupBox1 = new QGroupBox(QStringLiteral("Felismerési beállítások"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 80, 353, 193);
    // Title on the frame line: the fields' labels start 16 pixels down, which leaves no
    // room for a title row above the frame.
    GroupBox1->setStyleSheet(QStringLiteral(
        "QGroupBox#GroupBox1 { border: 1px solid palette(mid); border-radius: 2px;"
        " margin-top: 6px; }"
        "QGroupBox#GroupBox1::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 7px; padding: 0px 2px; }"));
    editMostPossibleLoHiLen =
        MakeLabelledEdit(GroupBox1, "editMostPossibleLoHiLen", 8, 32,
                         QStringLiteral("Legvalószínűbb lo/hi távolság"), QStringLiteral("25"));
    editNoiseMaxLen = MakeLabelledEdit(GroupBox1, "editNoiseMaxLen", 8, 72,
                                       QStringLiteral("Zaj mintahossz max"), QStringLiteral("5"));
    editNoiseMaxDiff =
        MakeLabelledEdit(GroupBox1, "editNoiseMaxDiff", 136, 72,
                         QStringLiteral("Zaj amplitúdó különbség max."), QStringLiteral("4"));
    editMinLoHi = MakeLabelledEdit(GroupBox1, "editMinLoHi", 8, 112,
                                   QStringLiteral("Min. lo/hi távolság"), QStringLiteral("7"));
    editMaxLoHi = MakeLabelledEdit(GroupBox1, "editMaxLoHi", 136, 112,
                                   QStringLiteral("Max lo/hi távolság"), QStringLiteral("90"));
    editMaxPrgSize =
        MakeLabelledEdit(GroupBox1, "editMaxPrgSize", 8, 152, QStringLiteral("Max. program méret"),
                         QStringLiteral("49152"));
    chkNoiseTolerant = new QCheckBox(QStringLiteral("Zajtűrő dekódolás"), GroupBox1);
    chkNoiseTolerant->setObjectName(QStringLiteral("chkNoiseTolerant"));
    chkNoiseTolerant->setChecked(true);
    chkNoiseTolerant->adjustSize();
    // Vertically centred on the field beside it.
    chkNoiseTolerant->move(136, 152 + (21 - chkNoiseTolerant->height()) / 2);

    // What the hint line says follows the check box: without the noise-tolerant decoding
    // only the classic recording is taken.
    const auto showAccepted = [this](bool any) {
        Label2->setText(any ? QStringLiteral("WAV, FLAC, AIFF, Ogg hangfájl, bármely mintavétellel.")
                            : QStringLiteral("WAV fájl, 8 bites, mono, 44100Hz mintavétellel."));
        Label2->adjustSize();
    };
    showAccepted(true);
    connect(chkNoiseTolerant, &QCheckBox::toggled, this, showAccepted);

    auto* channelLabel = new QLabel(QStringLiteral("&Csatorna:"), this);
    channelLabel->setObjectName(QStringLiteral("lblChannel"));
    cmbChannel = new QComboBox(this);
    cmbChannel->setObjectName(QStringLiteral("cmbChannel"));
    cmbChannel->addItems({QStringLiteral("automatikus"), QStringLiteral("bal"),
                          QStringLiteral("jobb"), QStringLiteral("átlag")});
    cmbChannel->setToolTip(
        QStringLiteral("Sztereó felvételnél a beolvasott csatorna; az automatikus a jobb "
                       "jel/zaj arányút választja."));
    channelLabel->setBuddy(cmbChannel);
    channelLabel->adjustSize();
    channelLabel->move(376, 88);
    cmbChannel->setGeometry(376, 88 + channelLabel->height() + 2, 75, 22);

    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, editMostPossibleLoHiLen);
    setTabOrder(editMostPossibleLoHiLen, editNoiseMaxLen);
    setTabOrder(editNoiseMaxLen, editNoiseMaxDiff);
    setTabOrder(editNoiseMaxDiff, editMinLoHi);
    setTabOrder(editMinLoHi, editMaxLoHi);
    setTabOrder(editMaxLoHi, editMaxPrgSize);
    setTabOrder(editMaxPrgSize, chkNoiseTolerant);
    setTabOrder(chkNoiseTolerant, cmbChannel);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);

    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    samples_.Clear();
    settings_ = zantor::RecognitionSettings{};
}

void TForm1::SetStatus(const QString& text) {
    lblStatus->setText(text);
    lblStatus->adjustSize();  // the status line grows to the right with its text
}

void TForm1::ReportStatus(const std::string& text) {
    SetStatus(QString::fromUtf8(text));
    QCoreApplication::processEvents();
}

void TForm1::PumpMessages() { QCoreApplication::processEvents(); }

void TForm1::Button2Click() {
    if (running_) return;  // the run reads the samples
    if (!OpenDialog1.Execute()) return;
    // The samples go now; neither button may act on them until the load is over.
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    // Repaint where the dialog stood before a possibly long read.
    QCoreApplication::processEvents();

    MessageBoxSink messages(dialogs_, this);
    bool loaded = false;
    zantor::SoundInputOptions input;
    input.strict = !chkNoiseTolerant->isChecked();
    input.channel = static_cast<zantor::ChannelChoice>(std::max(0, cmbChannel->currentIndex()));
    zantor::SoundInputInfo info;
    try {
        loaded = zantor::LoadSound(QFile::encodeName(OpenDialog1.FileName).toStdString(),
                                   samples_, messages, input, &info);
        if (loaded && !info.warningText.empty()) {
            dialogs_.ShowMessage(this, QString::fromUtf8(info.warningText));
        }
    } catch (const std::exception& e) {
        samples_.Clear();
        dialogs_.ShowError(this, QString::fromUtf8(e.what()));
    }
    Button2->setEnabled(true);
    if (loaded) {
        SetStatus(QStringLiteral("File betöltve: ") + OpenDialog1.FileName);
        Button1->setEnabled(true);
    } else {
        SetStatus(QStringLiteral("nincs betöltött file"));
        Button1->setEnabled(false);
    }
}

zantor::RecognitionSettings TForm1::ReadSettings() {
    settings_.NoiseMaxLen = ReadField(editNoiseMaxLen, 5);
    settings_.NoiseMaxDiff = ReadField(editNoiseMaxDiff, 4);
    settings_.MostPossibleLoHiLen = ReadField(editMostPossibleLoHiLen, 25);
    settings_.MinLoHi = ReadField(editMinLoHi, 7);
    settings_.MaxLoHi = ReadField(editMaxLoHi, 90);
    settings_.MaxPrgSize = ReadField(editMaxPrgSize, 49152);
    return settings_;
}

void TForm1::Button1Click() {
    if (running_ || !Button1->isEnabled()) return;
    Button1->setEnabled(false);
    // A load would replace the samples under the run.
    Button2->setEnabled(false);
    running_ = true;

    zantor::ConversionOptions options;
    options.NoiseTolerant = chkNoiseTolerant->isChecked();
    QString failure;
    bool failed = false;
    try {
        zantor::RunConversionJob(
            samples_, QFile::encodeName(OpenDialog1.FileName).toStdString(),
            [this] { return ReadSettings(); }, options, *this);
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    }

    running_ = false;
    Button2->setEnabled(true);
    if (failed) {
        // Only the next successful load enables Convert again.
        dialogs_.ShowError(this, failure);
    } else {
        Button1->setEnabled(true);
    }
    if (closeRequested_) close();
}

void TForm1::Button3Click() {
    if (about_) about_->exec();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (running_) {
        closeRequested_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
