#pragma once
// The recognition settings box: the six numbers, the noise-tolerant decoding, the channel of
// a stereo recording and whether several recordings are takes of one tape.

#include <QGroupBox>
#include <vector>

#include "core/settings.h"
#include "input/sound_input.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace zantor::app {

class SettingsPanel : public QGroupBox {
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

    QCheckBox* noiseTolerantCheck;
    // Which channel of a stereo recording is read: auto, left, right, mix (the order of
    // zantor::ChannelChoice).
    QComboBox* channelCombo;
    // Several recordings loaded at once are takes of one tape: Convert merges them. Off, they
    // are separate tapes, converted one after the other. On, the open dialog takes several.
    QCheckBox* mergeCheck;

  private:
    std::vector<QLineEdit*> edits_;  // one per entry of kSettings, in its order
};

}  // namespace zantor::app
