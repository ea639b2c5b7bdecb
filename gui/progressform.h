// The small progress window shown while a document is read or an analysis is built: a message
// and, once progress is set, a bar that follows the document's CreationProgress.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;
class QTimer;

namespace vdn {

class TCWSimulation;

class TProgressForm : public QWidget {
 public:
  explicit TProgressForm(QWidget* mainWindow = nullptr);

  // The window only widens: to the label's width + 50 when the text is wider than the last.
  void SetMsg(const QString& amsg);
  void setProgress(int value);
  void incProgress(int value);
  // Follows sim (not owned) every 500 ms until StopSimTimer.
  void StartSimTimer(const TCWSimulation* sim);
  void StopSimTimer();

  QLabel* label() const { return FLabel; }
  QProgressBar* progressBar() const { return FBar; }
  QTimer* timer() const { return FTimer; }
  // What one timer tick does.
  void tick();

 private:
  const TCWSimulation* FSim = nullptr;
  QFrame* FPanel;
  QLabel* FLabel;
  QProgressBar* FBar;
  QTimer* FTimer;
  int FLastTextWidth = 0;
};

}  // namespace vdn
