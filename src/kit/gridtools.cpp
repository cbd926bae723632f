#include "kit/gridtools.h"

#include <QAbstractItemModel>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTableView>

#include "kit/frm_preview.h"
#include "services/session.h"
#include "services/head.h"
#include "common/messages.h"
#include "common/xls.h"

namespace xm {

namespace {

// Opening the written file starts another program; not wanted when there is
// no screen (tests, scripted runs).
bool mayOpenFiles() {
    if (qEnvironmentVariableIsSet("XM_NO_OPEN")) return false;
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen")) return false;
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
    return true;
}

QString fileDialog(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter) {
    // Replacing an existing file is asked by the caller, once.
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

class ScreenGridPreviewer final : public GridPreviewer {
public:
    explicit ScreenGridPreviewer(Session& s) : session_(s) {}
    void preview(const QAbstractItemModel* model, const QString& title, int titlePointSize, QWidget* parent) override {
        previewGrid(session_.messenger(), model, title, titlePointSize, parent);
    }

private:
    Session& session_;
};

class ScreenSaveFileAsker final : public SaveFileAsker {
public:
    QString askSaveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                            const QString& filter) override {
        return fileDialog(parent, caption, proposed, filter);
    }
};

}  // namespace

std::unique_ptr<GridPreviewer> screenGridPreviewer(Session& session) {
    return std::make_unique<ScreenGridPreviewer>(session);
}

std::unique_ptr<SaveFileAsker> screenSaveFileAsker() { return std::make_unique<ScreenSaveFileAsker>(); }

QString askSaveFileName(Session& session, QWidget* parent, const QString& proposed, const QString& filter,
                        const QString& caption) {
    if (session.saveFileAsker) return session.saveFileAsker->askSaveFileName(parent, caption, proposed, filter);
    return fileDialog(parent, caption, proposed, filter);
}

namespace {

// The model columns and rows a view shows (all of them without a view).
struct Shown {
    QVector<int> columns, rows;
};

Shown shownOf(const QAbstractItemModel* model, const QTableView* view) {
    Shown s;
    const QHeaderView* header = view ? view->horizontalHeader() : nullptr;
    for (int v = 0; v < model->columnCount(); ++v) {
        const int c = header ? header->logicalIndex(v) : v;
        // A column hidden, or squeezed to nothing, is not shown.
        if (c < 0 || (view && (view->isColumnHidden(c) || header->sectionSize(c) == 0))) continue;
        s.columns << c;
    }
    for (int r = 0; r < model->rowCount(); ++r)
        if (!view || !view->isRowHidden(r)) s.rows << r;
    return s;
}

QString exportShown(Session& session, const QAbstractItemModel* model, const QTableView* view, const QString& suffix,
                    QWidget* parent) {
    if (!model) return {};
    Messenger& messenger = session.messenger();
    const QString proposed = session.dwmc + suffix;
    const QString chosen = askSaveFileName(session, parent, proposed, QStringLiteral("*.xls"));
    if (chosen.isEmpty()) return {};

    // The suffix is added only when the chosen name does not carry it already.
    QString file = chosen;
    if (!file.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)) file += QLatin1String(".xls");

    if (QFileInfo::exists(file) &&
        !askQuestion(messenger, QStringLiteral("文件已存在，要替换吗？"), QStringLiteral("询问"), MsgIcon::Question))
        return {};

    // Hidden columns (an e-mail address kept for the mailing) never leave the screen.
    const Shown shown = shownOf(model, view);
    const int rows = int(shown.rows.size()), cols = int(shown.columns.size());
    if (rows + 1 > XlsWriter::kMaxRows || cols > XlsWriter::kMaxColumns) {
        showMessage(messenger, QStringLiteral("导出失败：表格超出 Excel 97 文件的容量（最多 %1 行、%2 列）。")
                        .arg(XlsWriter::kMaxRows)
                        .arg(XlsWriter::kMaxColumns),
                    QStringLiteral("错误"), MsgIcon::Error);
        return {};
    }

    XlsWriter w;
    for (int c = 0; c < cols; ++c) {
        const int mc = shown.columns[c];
        const QVariant header = model->headerData(mc, Qt::Horizontal, Qt::DisplayRole);
        w.setCell(0, c, header);
        // Counts and amounts go out as numbers a spreadsheet can add up; codes
        // that only look like numbers (student, receipt, telephone numbers)
        // and columns with any other text stay text.
        const bool codes = xls::isCodeHeader(header.toString());
        bool numbers = !codes;
        for (int r = 0; r < rows && numbers; ++r) {
            const QVariant v = model->data(model->index(shown.rows[r], mc), Qt::DisplayRole);
            if (v.typeId() == QMetaType::QString && !v.toString().trimmed().isEmpty() &&
                !xls::plainNumber(v.toString()))
                numbers = false;
        }
        for (int r = 0; r < rows; ++r) {
            QVariant v = model->data(model->index(shown.rows[r], mc), Qt::DisplayRole);
            if (v.typeId() == QMetaType::QString) {
                if (numbers) {
                    if (const auto n = xls::plainNumber(v.toString())) v = *n;
                }
            } else if (codes && (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong ||
                                 v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::ULongLong)) {
                v = v.toString();  // a code held as a number is still a code
            }
            w.setCell(r + 1, c, v);
        }
    }

    // The file is replaced only once the new one is complete, so a failed
    // write leaves an existing file as it was.
    QString error;
    if (!w.save(file, &error)) {
        showMessage(messenger, QStringLiteral("导出失败，文件“%1”无法写入：%2").arg(QFileInfo(file).fileName(), error),
                    QStringLiteral("错误"), MsgIcon::Error);
        return {};
    }
    showMessage(messenger, QStringLiteral("导出成功！"), QStringLiteral("信息提示"), MsgIcon::Information);
    if (mayOpenFiles()) openurl(file);
    return file;
}

}  // namespace

QString exportGridToXls(Session& session, const QAbstractItemModel* model, const QString& suffix, QWidget* parent) {
    return exportShown(session, model, nullptr, suffix, parent);
}

QString exportGridToXls(Session& session, const QTableView* view, const QString& suffix, QWidget* parent) {
    return exportShown(session, view ? view->model() : nullptr, view, suffix, parent);
}

namespace {
void previewSnapshot(Messenger& m, GridSnapshot grid, const QString& title, int titlePointSize, QWidget* parent) {
    GridPrintOptions o;
    o.title = title;
    o.titlePointSize = titlePointSize;
    FrmPreview dlg(m, std::move(grid), o, parent);
    dlg.setWindowState(dlg.windowState() | Qt::WindowMaximized);
    dlg.exec();
}
}  // namespace

void previewGrid(Messenger& m, const QAbstractItemModel* model, const QString& title, int titlePointSize,
                 QWidget* parent) {
    previewSnapshot(m, GridSnapshot::fromModel(model), title, titlePointSize, parent);
}

void previewGrid(Messenger& m, const QTableView* view, const QString& title, int titlePointSize, QWidget* parent) {
    previewSnapshot(m, GridSnapshot::fromView(view), title, titlePointSize, parent);
}

}  // namespace xm
