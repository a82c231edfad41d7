/*
 * Reads one HTP file, shows its listing and lets the user save either the full listing or just the
 * BASIC lines. ShowFile clears the pane first, then fills listing_ and bas_ from the parsed
 * blocks; the two buttons hand the matching text to Save, which asks for a path and passes it to
 * SaveTo. file_ is the shared state: while it is empty the title asks for a choice and Save does
 * nothing.
 */
#include "app/listing_pane.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <exception>

#include "tape/htp_reader.h"
#include "tape/listing_text.h"
#include "tape/memory_map.h"

namespace zantor::app {

ListingPane::ListingPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("listingPane"));
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("lblListing"));
    title_->setTextFormat(Qt::PlainText);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("listingText"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Room for about 20 characters by 8 lines, measured in the pane's own font rather than the
    // fixed one set above.
    text_->setMinimumSize(fontMetrics().averageCharWidth() * 20, fontMetrics().height() * 8);
    saveBas_ = new QPushButton(this);
    saveBas_->setObjectName(QStringLiteral("btnSaveBas"));
    saveTxt_ = new QPushButton(this);
    saveTxt_->setObjectName(QStringLiteral("btnSaveTxt"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lblListingStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    connect(saveBas_, &QPushButton::clicked, this,
            [this] { Save(QStringLiteral(".bas"), tr("BASIC szöveg (*.bas)"), bas_); });
    connect(saveTxt_, &QPushButton::clicked, this,
            [this] { Save(QStringLiteral(".txt"), tr("Szöveg (*.txt)"), listing_); });
    // The asker is replaceable through SetSaveNameAsker, so the save path can be supplied without
    // opening a file dialog.
    askSaveName_ = [](QWidget* parent, const QString& suggested, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, tr("Lista mentése"), suggested, filter);
    };

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(saveBas_);
    buttons->addWidget(saveTxt_);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title_);
    layout->addWidget(text_, 1);
    layout->addLayout(buttons);
    layout->addWidget(status_);
    Clear();
    Retranslate();
}

// Rebuilds the title from file_, so a language change keeps the name of the program shown.
void ListingPane::Retranslate() {
    saveBas_->setText(tr("Mentés .&bas-ként..."));
    saveBas_->setToolTip(tr("A BASIC sorok UTF-8 szövegként, soronként SORSZÁM SZÖVEG"));
    saveTxt_->setText(tr("Mentés .&txt-ként..."));
    saveTxt_->setToolTip(tr("A teljes lista: blokkok, memóriatérkép, tartalom"));
    title_->setText(file_.isEmpty() ? tr("Tartalom: válasszon egy mentett programot")
                                    : tr("Tartalom: %1").arg(QFileInfo(file_).fileName()));
}

void ListingPane::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QWidget::changeEvent(event);
}

void ListingPane::ChainTabOrder(QWidget* before, QWidget* after) {
    setTabOrder(before, text_);
    setTabOrder(text_, saveBas_);
    setTabOrder(saveBas_, saveTxt_);
    setTabOrder(saveTxt_, after);
}

void ListingPane::Clear() {
    file_.clear();
    listing_.clear();
    bas_.clear();
    title_->setText(tr("Tartalom: válasszon egy mentett programot"));
    text_->clear();
    status_->clear();
    saveBas_->setEnabled(false);
    saveTxt_->setEnabled(false);
}

// A file that cannot be read leaves its name in the title and the reason in the status line. The
// buttons stay disabled then, because Clear turned them off and only the end of this method turns
// them on.
void ListingPane::ShowFile(const QString& htpFile) {
    Clear();
    if (htpFile.isEmpty()) return;
    file_ = htpFile;
    title_->setText(tr("Tartalom: %1").arg(QFileInfo(htpFile).fileName()));
    try {
        const std::vector<HtpBlock> blocks = LoadHtp(QFile::encodeName(htpFile).toStdString());
        const ProgramContent content = AnalyseProgram(blocks);
        listing_ = QString::fromStdString(ProgramListingText(blocks, content));
        bas_ = QString::fromStdString(zantor::BasText(content));
    } catch (const std::exception& e) {
        status_->setText(tr("Nem olvasható: %1").arg(QString::fromLocal8Bit(e.what())));
        return;
    }
    text_->setPlainText(listing_);
    saveTxt_->setEnabled(true);
    // A program without BASIC lines can still be saved as a listing, but not as .bas.
    saveBas_->setEnabled(!bas_.isEmpty());
}

bool ListingPane::SaveTo(const QString& path, const QString& text) {
    QSaveFile out(path);
    const QByteArray bytes = text.toUtf8();
    // QSaveFile writes to a temporary file and commit() puts it in place of path. If open, write
    // or commit fails, or the write is short, an existing file at path stays as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        status_->setText(tr("Nem sikerült menteni: %1: ").arg(path) + out.errorString());
        return false;
    }
    status_->setText(tr("Mentve: %1").arg(path));
    return true;
}

void ListingPane::Save(const QString& suffix, const QString& filter, const QString& text) {
    if (file_.isEmpty()) return;
    const QFileInfo info(file_);
    // completeBaseName drops only the last suffix: /tapes/game.v2.htp with .bas suggests
    // /tapes/game.v2.bas.
    const QString suggested =
        info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + suffix;
    const QString path = askSaveName_(this, suggested, filter);
    if (!path.isEmpty()) SaveTo(path, text);
}

}  // namespace zantor::app
