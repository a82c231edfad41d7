#pragma once
// The recognition settings: a row always in sight (the noise-tolerant decoding, the channel
// of a stereo recording, whether several recordings are takes of one tape) and, folded away
// under "Speciális beállítások", the six expert numbers with "Alapértékek" to reset them.

#include <QWidget>
#include <vector>

#include "core/settings.h"
#include "input/sound_input.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zantor::app {

class SettingsPanel : public QWidget {
    Q_OBJECT

  public:
    explicit SettingsPanel(QWidget* parent = nullptr);

    // The fields as numbers; a field that does not read gives its default.
    RecognitionSettings ReadSettings() const;
    ConversionOptions Options() const;
    // How the loader reads a recording under these settings.
    SoundInputOptions InputOptions() const;
    // The edit fields, in the tab order (that of kSettings).
    std::vector<QLineEdit*> Edits() const { return edits_; }
    // The edit field of one setting.
    QLineEdit* Edit(int32_t RecognitionSettings::*field) const;
    // Unfolds or folds the expert settings.
    void ShowAdvanced(bool show);
    bool AdvancedShown() const;
    // Every field back to the table's default.
    void ResetToDefaults();

    QCheckBox* noiseTolerantCheck;
    // Which channel of a stereo recording is read: auto, left, right, mix (the order of
    // zantor::ChannelChoice).
    QComboBox* channelCombo;
    // Several recordings loaded at once are takes of one tape: Convert merges them. Off, they
    // are separate tapes, converted one after the other. On, the open dialog takes several.
    QCheckBox* mergeCheck;
    QToolButton* advancedToggle;  // folds and unfolds advancedBox
    QGroupBox* advancedBox;       // the six numbers
    QPushButton* defaultsButton;  // Alapértékek
    QCheckBox* logUtf8Check;      // --log-utf8
    QCheckBox* keepDamagedCheck;  // --keep-damaged

  signals:
    void advancedToggled(bool shown);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void Retranslate();

    QLabel* channelLabel_;
    std::vector<QLineEdit*> edits_;  // one per entry of kSettings, in its order
    std::vector<QLabel*> captions_;  // their labels
};

}  // namespace zantor::app
