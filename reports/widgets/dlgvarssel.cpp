/*
 * Implements the variable-selection dialog. A tree view shows the model through a filter proxy,
 * while the output container fills, ticks and filters the model's nodes. The constructor ties
 * model, container, proxy and view together, and init must then run to fill the tree and re-tick
 * the given names. Typing in the search box narrows the tree, and OK copies the ticked variables
 * into FChosenList. An event filter on the view shows property descriptions as tooltips, wrapped
 * by wrapHintText.
 */
#include "reports/widgets/dlgvarssel.h"

#include "core/compdescr.h"
#include "core/dxlsim.h"
#include "core/widgets/helppages.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

namespace vdn {

namespace {
constexpr int HELP_CONTEXT = 10496;
}

// Greedy wrap: each word goes on the current line if the line, plus a space, plus the word fits in
// width; otherwise a '\r' starts a new line. E.g. "aa bbb cc" with width 6 gives "aa bbb" (2 + 1 +
// 3 = 6 fits), then '\r' and "cc" (6 + 1 + 2 = 9 does not). Runs of spaces collapse to one, and
// leading and trailing spaces are dropped.
std::string wrapHintText(const std::string& text, std::size_t width) {
  std::string out;
  std::size_t lineLen = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    if (j == i) break;
    const std::size_t wordLen = j - i;
    // The lineLen > 0 test keeps a break from preceding a line's first word, so an over-long word
    // stands alone rather than leaving an empty line.
    if (lineLen > 0 && lineLen + 1 + wordLen > width) {
      out += '\r';
      lineLen = 0;
    } else if (lineLen > 0) {
      out += ' ';
      ++lineLen;
    }
    out.append(text, i, wordLen);
    lineLen += wordLen;
    i = j;
  }
  return out;
}

// FModel is declared before outputTreeCntr, so it exists when the container is constructed with
// it. The container is then registered back with the model, and the proxy, parented to the dialog,
// wraps the model.
TfrmVarsSelect::TfrmVarsSelect(QWidget* parent)
    : QDialog(parent), outputTreeCntr(std::make_unique<TVTOutputCompContainer>(FModel)) {
  setWindowTitle("Variable selection");
  FModel.setContainer(outputTreeCntr.get());
  FModel.setColumns({"Simulation"});
  FProxy = new TVTFilterProxy(&FModel, this);

  auto* lay = new QVBoxLayout(this);
  auto* find = new QHBoxLayout;
  auto* lbl = new QLabel("Look for:", this);
  edFindOutput = new QLineEdit(this);
  edFindOutput->setObjectName("edFindOutput");
  lbl->setBuddy(edFindOutput);
  btnClear = new QPushButton("Clear", this);
  btnClear->setObjectName("btnClear");
  // Clear stays disabled until the search box has text, and it is not auto-default, so Enter does
  // not press it.
  btnClear->setEnabled(false);
  btnClear->setAutoDefault(false);
  find->addWidget(lbl);
  find->addWidget(edFindOutput, 1);
  find->addWidget(btnClear);
  lay->addLayout(find);

  vtOutputs = new QTreeView(this);
  vtOutputs->setObjectName("vtOutputs");
  vtOutputs->setModel(FProxy);
  vtOutputs->setColumnWidth(0, 250);
  vtOutputs->viewport()->installEventFilter(this);
  vtOutputs->setMouseTracking(true);
  lay->addWidget(vtOutputs, 1);

  auto* buttons = new QDialogButtonBox(this);
  btnOK = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  btnCancel->setObjectName("btnCancel");
  btnHelp = buttons->addButton("Help", QDialogButtonBox::HelpRole);
  btnHelp->setObjectName("btnHelp");
  lay->addWidget(buttons);
  resize(380, 480);

  connect(btnOK, &QPushButton::clicked, this, &TfrmVarsSelect::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [] { showApplicationHelp(HELP_CONTEXT); });
  connect(edFindOutput, &QLineEdit::textChanged, this, &TfrmVarsSelect::edFindOutputChange);
  connect(btnClear, &QPushButton::clicked, edFindOutput, &QLineEdit::clear);
  connect(&FModel, &TVTTreeModel::expansionRequested, this, &TfrmVarsSelect::expandFromModel);
}

TfrmVarsSelect::~TfrmVarsSelect() {
  // The view goes before the model it shows.
  vtOutputs->setModel(nullptr);
}

// Order matters: images are appended before nodes are added, the tree is filled before
// ReselectVariables ticks names, and expansions are replayed once the nodes exist. If the tree has
// no top-level node, nothing is expanded or made current.
void TfrmVarsSelect::init(const TDXLSimulation& simulation,
                          const std::vector<std::string>& varNames, const QList<QIcon>& compImages,
                          const TModelImageMap* iconList) {
  FModel.imageList().append(compImages);
  outputTreeCntr->addOutputsToVT(simulation, nullptr, iconList);
  outputTreeCntr->ReselectVariables(varNames);
  TVTNode* root = FModel.root();
  // Ticked branches were expanded while the model had no view to follow.
  FModel.forEach([this](TVTNode* n) {
    if (n->expanded) expandFromModel(FModel.indexOf(n), true);
  });
  if (root->childCount() > 0) {
    TVTNode* first = root->child(0);
    const QModelIndex idx = FProxy->mapFromSource(FModel.indexOf(first));
    vtOutputs->expand(idx);
    vtOutputs->setCurrentIndex(idx);
  }
  vtOutputs->setFocus();
}

void TfrmVarsSelect::expandFromModel(const QModelIndex& sourceIndex, bool expanded) {
  const QModelIndex idx = FProxy->mapFromSource(sourceIndex);
  // An invalid mapped index, such as one for a node the filter hides, is ignored.
  if (idx.isValid()) vtOutputs->setExpanded(idx, expanded);
}

void TfrmVarsSelect::edFindOutputChange(const QString& text) {
  outputTreeCntr->setVisibleFilter(text.toStdString());
  btnClear->setEnabled(!text.isEmpty());
}

// Each selected variable is copied into a new TOutputVar, so FChosenList owns its records apart
// from the container. The list is cleared first, so repeated OKs do not pile up.
void TfrmVarsSelect::btnOKClick() {
  FChosenList.clear();
  for (const auto& v : outputTreeCntr->getSelectedVariables(nullptr))
    FChosenList.push_back(std::make_unique<TOutputVar>(*v));
  accept();
}

bool TfrmVarsSelect::eventFilter(QObject* watched, QEvent* event) {
  // Every tooltip event on the viewport is consumed; when there is no description, any tooltip
  // already shown is hidden instead of letting Qt show a default one.
  if (watched == vtOutputs->viewport() && event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex idx = vtOutputs->indexAt(help->pos());
    QString hint;
    if (idx.isValid() && idx.column() == 0) {
      const TVTNode* node = FModel.nodeOf(FProxy->mapToSource(idx));
      if (node && outputTreeCntr->isCompProperty(node)) {
        // Only column-0 nodes that are component properties with a non-empty sDescr get a hint;
        // the '\r' breaks from wrapHintText, width 45 by default, become '\n' for Qt.
        if (auto* p = dynamic_cast<TCompProperty*>(outputTreeCntr->CompProperty(node));
            p && !p->sDescr.empty())
          hint = QString::fromStdString(wrapHintText(p->sDescr)).replace('\r', '\n');
      }
    }
    if (hint.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), hint, vtOutputs);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace vdn
