#include "app/settings_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <tuple>

namespace zantor::app {

namespace {

// An edit field with its caption label standing 3 pixels above it, in one cell of grid.
QLineEdit* AddLabelledEdit(QGridLayout* grid, int row, int column, const QString& name,
                           const QString& caption, const QString& text) {
    QWidget* parent = grid->parentWidget();
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 14);
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QStringLiteral("EditLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(edit);
    auto* cell = new QVBoxLayout;
    cell->setSpacing(3);
    cell->addWidget(label);
    cell->addWidget(edit);
    grid->addLayout(cell, row, column);
    return edit;
}

}  // namespace

SettingsPanel::SettingsPanel(QWidget* parent)
    : QGroupBox(QStringLiteral("Felismerési beállítások"), parent) {
    setObjectName(QStringLiteral("settingsPanel"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(grid->horizontalSpacing() * 2);
    // The fields come from the settings table, in its order; the defaults are the table's
    // too. Where each stands in the grid (row, column): the classic layout.
    static constexpr int kCells[][2] = {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}};
    static_assert(std::size(kCells) == std::tuple_size_v<decltype(kSettings)>);
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        const SettingInfo& info = kSettings[i];
        // "NoiseMaxLen" gives "noiseMaxLenEdit".
        QString name = QString::fromUtf8(info.reportKey.data(), qsizetype(info.reportKey.size()));
        name[0] = name[0].toLower();
        edits_.push_back(
            AddLabelledEdit(grid, kCells[i][0], kCells[i][1], name + QStringLiteral("Edit"),
                            QString::fromUtf8(info.label.data(), qsizetype(info.label.size())),
                            QString::number(info.Default())));
    }
    noiseTolerantCheck = new QCheckBox(QStringLiteral("Zajtűrő dekódolás"), this);
    noiseTolerantCheck->setObjectName(QStringLiteral("noiseTolerantCheck"));
    noiseTolerantCheck->setChecked(true);
    // Beside the last field, level with its edit.
    grid->addWidget(noiseTolerantCheck, 3, 1, Qt::AlignBottom);

    auto* channelLabel = new QLabel(QStringLiteral("&Csatorna:"), this);
    channelLabel->setObjectName(QStringLiteral("channelLabel"));
    channelCombo = new QComboBox(this);
    channelCombo->setObjectName(QStringLiteral("channelCombo"));
    channelCombo->addItems({QStringLiteral("automatikus"), QStringLiteral("bal"),
                            QStringLiteral("jobb"), QStringLiteral("átlag")});
    channelCombo->setToolTip(
        QStringLiteral("Sztereó felvételnél a beolvasott csatorna; az automatikus a jobb "
                       "jel/zaj arányút választja, és a hibás blokkokhoz a másikat is "
                       "beolvassa."));
    channelLabel->setBuddy(channelCombo);
    auto* channelRow = new QHBoxLayout;
    channelRow->addWidget(channelLabel);
    channelRow->addWidget(channelCombo, 1);
    grid->addLayout(channelRow, 4, 0);

    mergeCheck = new QCheckBox(QStringLiteral("Több felvétel egy kazettáról (összefésülés)"), this);
    mergeCheck->setObjectName(QStringLiteral("mergeCheck"));
    mergeCheck->setToolTip(
        QStringLiteral("Az egyszerre betöltött felvételek ugyanannak a kazettának a felvételei: "
                       "minden programot egyszer ment, abból a felvételből, amelyik épen "
                       "olvasta, vagy a felvételek olvasataiból szavazva (javított). Kikapcsolva "
                       "a felvételek külön kazetták, egymás után konvertálva."));
    grid->addWidget(mergeCheck, 4, 1);
}

RecognitionSettings SettingsPanel::ReadSettings() const {
    RecognitionSettings s;
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        const SettingInfo& info = kSettings[i];
        s.*info.field = ReadSettingOr(edits_[i]->text().toStdString(), info.Default());
    }
    return s;
}

QLineEdit* SettingsPanel::Edit(int32_t RecognitionSettings::*field) const {
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        if (kSettings[i].field == field) return edits_[i];
    }
    return nullptr;
}

ConversionOptions SettingsPanel::Options() const {
    ConversionOptions options;
    options.NoiseTolerant = noiseTolerantCheck->isChecked();
    return options;
}

SoundInputOptions SettingsPanel::InputOptions() const {
    SoundInputOptions input;
    input.strict = !noiseTolerantCheck->isChecked();
    input.channel = static_cast<ChannelChoice>(std::max(0, channelCombo->currentIndex()));
    return input;
}

}  // namespace zantor::app
