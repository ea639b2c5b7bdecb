// A right-hand page of the simulation window that shows and edits the selected node (the
// initialise, outputs, analysis and management-script pages). The window owns the pages and
// tells them which node is selected; it asks them for their edits before it saves, hashes or
// runs the document, and before the user leaves them.
#pragma once

#include <QWidget>

namespace vdn {

class TDXLComponent;

class TSimPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  // Shows `comp` (nullptr: the simulation itself). Called each time the node is selected.
  virtual void showComponent(TDXLComponent* comp) = 0;
  // Writes pending edits into the document.
  virtual void storeToDocument() {}
  // False keeps the user on the page (the page has said why), e.g. a script that does not
  // validate.
  virtual bool canLeavePage() { return true; }

 signals:
  // The user changed something the document holds.
  void modified();
};

}  // namespace vdn
