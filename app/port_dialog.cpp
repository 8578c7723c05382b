/*
 * Builds the dialog's fields, keeps its port list fresh on a timer and turns the fields into a
 * TPortRequest. Settings come in through ShowRequest, which sets the fields, and go out through
 * Choice, which reads and checks them; Request then emits the result or shows why there is none. A
 * list entry shows one text and carries the name that opens the port as its data, so picking and
 * reading both go through that data. RefreshPorts compares with shown_ to know whether to rebuild
 * the list.
 */
#include "port_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QValidator>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

#include "desktop_services.h"
#include "window_handle.h"

namespace marlix {
namespace {

constexpr uint32_t kCommonRates[] = {1200,   2400,   4800,   9600,    19200,   38400,   57600,  115200,
                                     230400, 460800, 921600, 1000000, 2000000, 3000000, 4000000};
constexpr char kSimShown[] = "SIM (the built-in board emulator)";
constexpr uint64_t kMaxRate = 4294967295u;

QString PathText(const std::string& path) { return QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())); }
std::string PathBytes(const QString& text) { return text.toLocal8Bit().toStdString(); }

// Digits only, and no more than the largest rate: anything else cannot even be typed.
class TBaudValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // The empty field and zero are Intermediate, so that they can stand while a rate is being typed;
  // 4294967295 is taken, while 4294967296, also ten digits, is refused by the value check.
  State validate(QString& input, int&) const override {
    if (input.isEmpty()) return Intermediate;
    if (input.size() > 10) return Invalid;
    for (QChar c : input)
      if (!c.isDigit() || c.unicode() > '9') return Invalid;
    const uint64_t rate = input.toULongLong();
    if (rate > kMaxRate) return Invalid;
    return rate == 0 ? Intermediate : Acceptable;
  }
};

// Settings that were never given (no configuration, a key missing) are offered as 9600 8N1.
TPortRequest Offered(TPortRequest request) {
  TLineSettings& offered = request.Settings;
  if (offered.BaudRate == 0) offered.BaudRate = 9600;
  // A byte size outside 5 to 8 marks the framing as not given, so parity and stop bits are
  // replaced with it: 115200 with a byte size of 0 becomes 115200 8N1, the flow control kept.
  if (offered.ByteSize < 5 || offered.ByteSize > 8) offered = TLineSettings{offered.BaudRate, 8, 0, 0, offered.Flow};
  return request;
}

}  // namespace

TPortDialog::TPortDialog(QWidget* parent, const TBoardLine& line, std::vector<std::string> remembered,
                         const std::string& deviceRoot)
    : QDialog(parent), lister_(deviceRoot), remembered_(std::move(remembered)) {
  const TPortRequest current = Offered(line.CurrentRequest());
  setObjectName(QStringLiteral("PortDialog"));
  setWindowTitle(tr("Port"));

  port_ = new QComboBox(this);
  port_->setObjectName(QStringLiteral("PortName"));
  port_->setEditable(true);
  // With an inserting policy Enter would add the typed text to the list, which would then no
  // longer be what shown_ says.
  port_->setInsertPolicy(QComboBox::NoInsert);
  // A completion would put a shown text ("NAME -> ttyUSB0") in place of a path being typed.
  port_->setCompleter(nullptr);
  port_->setMinimumContentsLength(40);
  port_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // A port picked from the list is put in the field by the name that opens it.
  connect(port_, &QComboBox::activated, this, [this](int index) {
    // An entry's text may differ from the port's name, so the field takes the item data; activated
    // is sent for the user's picks only, not for changes made in code.
    if (index >= 0) port_->setEditText(port_->itemData(index).toString());
  });

  baud_ = new QComboBox(this);
  baud_->setObjectName(QStringLiteral("BaudRate"));
  baud_->setEditable(true);
  baud_->setInsertPolicy(QComboBox::NoInsert);
  baud_->setCompleter(nullptr);
  baud_->setValidator(new TBaudValidator(baud_));
  for (uint32_t rate : kCommonRates) baud_->addItem(QString::number(rate));

  dataBits_ = new QComboBox(this);
  dataBits_->setObjectName(QStringLiteral("DataBits"));
  for (int bits = 5; bits <= 8; ++bits) dataBits_->addItem(QString::number(bits), bits);

  parity_ = new QComboBox(this);
  parity_->setObjectName(QStringLiteral("Parity"));
  // The index is the stored parity value, 0 for none to 4 for space: ShowRequest and Choice use it
  // directly, so the order must stay.
  parity_->addItems({tr("None"), tr("Odd"), tr("Even"), tr("Mark"), tr("Space")});

  stopBits_ = new QComboBox(this);
  stopBits_->setObjectName(QStringLiteral("StopBits"));
  // The data is the code kept in TLineSettings, not the count of bits: code 0 is one stop bit, 1
  // is one and a half, 2 is two.
  stopBits_->addItem(QStringLiteral("1"), 0);
  stopBits_->addItem(QStringLiteral("1.5"), 1);
  stopBits_->addItem(QStringLiteral("2"), 2);

  flow_ = new QComboBox(this);
  flow_->setObjectName(QStringLiteral("FlowControl"));
  flow_->addItem(tr("None"), static_cast<int>(TFlowControl::None));
  flow_->addItem(tr("RTS/CTS"), static_cast<int>(TFlowControl::RtsCts));
  flow_->addItem(tr("XON/XOFF"), static_cast<int>(TFlowControl::XonXoff));

  auto* form = new QFormLayout;
  form->addRow(tr("&Port:"), port_);
  form->addRow(tr("&Baud rate:"), baud_);
  form->addRow(tr("&Data bits:"), dataBits_);
  form->addRow(tr("Pa&rity:"), parity_);
  form->addRow(tr("&Stop bits:"), stopBits_);
  form->addRow(tr("&Flow control:"), flow_);

  connect_ = new QPushButton(tr("&Connect"), this);
  connect_->setObjectName(QStringLiteral("Connect"));
  // Enter presses Connect; the other two buttons give up autoDefault, or they would take over as
  // default when they get the focus.
  connect_->setDefault(true);
  save_ = new QPushButton(tr("Sa&ve as default"), this);
  save_->setObjectName(QStringLiteral("SaveDefault"));
  save_->setAutoDefault(false);
  auto* cancel = new QPushButton(tr("Cancel"), this);
  cancel->setObjectName(QStringLiteral("Cancel"));
  cancel->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(connect_);
  buttons->addWidget(save_);
  buttons->addWidget(cancel);

  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addLayout(buttons);

  connect(connect_, &QPushButton::clicked, this, [this] { Request(true); });
  connect(save_, &QPushButton::clicked, this, [this] { Request(false); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(dataBits_, &QComboBox::currentIndexChanged, this, &TPortDialog::DataBitsChanged);

  // The list comes first: filling it puts back the field's former text, here empty, and
  // ShowRequest then writes the current port over that.
  RefreshPorts();
  ShowRequest(current);

  refresh_.setInterval(kRefreshPeriodMs);
  connect(&refresh_, &QTimer::timeout, this, &TPortDialog::RefreshPorts);
  refresh_.start();
}

void TPortDialog::RefreshPorts() {
  std::vector<TSerialPort> ports = lister_.List();
  ports.push_back({"SIM", kSimShown});
  // Names are checked against the list as it grows, so a remembered SIM, a port the lister found
  // and a name remembered twice are each shown once.
  for (const std::string& name : remembered_) {
    const bool listed = std::any_of(ports.begin(), ports.end(), [&](const TSerialPort& p) { return p.Name == name; });
    if (!listed && !name.empty()) ports.push_back({name, name});
  }
  // The list is rebuilt only when it changed, and never while it is dropped down.
  if (ports == shown_ || port_->view()->isVisible()) return;
  // shown_ changes only together with the box, so a change met while the list is dropped down
  // still differs at a later tick and is made then.
  shown_ = std::move(ports);
  QLineEdit* edit = port_->lineEdit();
  // clear empties the field and the first item added fills it, so the text, cursor and selection
  // are saved before and put back after.
  const QString typed = edit->text();
  const int cursor = edit->cursorPosition();
  const int selectionStart = edit->selectionStart();
  const int selectionLength = edit->selectedText().size();
  const QSignalBlocker blocker(port_);
  port_->clear();
  for (const TSerialPort& p : shown_) port_->addItem(PathText(p.Shown), PathText(p.Name));
  edit->setText(typed);
  if (selectionStart >= 0) edit->setSelection(selectionStart, selectionLength);
  else edit->setCursorPosition(cursor);
}

void TPortDialog::ShowRequest(const TPortRequest& request) {
  port_->setEditText(PathText(request.CommPort));
  baud_->setEditText(QString::number(request.Settings.BaudRate));
  dataBits_->setCurrentIndex(std::clamp<int>(request.Settings.ByteSize, 5, 8) - 5);
  parity_->setCurrentIndex(std::clamp<int>(request.Settings.Parity, 0, 4));
  // Called by hand since currentIndexChanged is silent when the index stays the same. The second
  // call settles a stop code that does not fit: 8 data bits with code 1 is first set to 1.5, then
  // moved to 2.
  DataBitsChanged();
  stopBits_->setCurrentIndex(std::clamp<int>(request.Settings.StopBits, 0, 2));
  DataBitsChanged();
  // findData gives -1 for an unknown value, which becomes the first entry, None.
  flow_->setCurrentIndex(std::max(0, flow_->findData(static_cast<int>(request.Settings.Flow))));
}

void TPortDialog::AskFirstConfiguration(const QString& text, const TPortRequest& offered) {
  firstRun_ = true;
  ShowRequest(Offered(offered));
  auto* label = new QLabel(text, this);
  label->setObjectName(QStringLiteral("FirstRunText"));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (auto* top = qobject_cast<QVBoxLayout*>(layout())) top->insertWidget(0, label);
  // Connect writes the configuration itself: there is nothing to save apart from it.
  save_->hide();
  // A question the program asks of its own accord, not one the user opened: whatever watches
  // for questions left unanswered counts it among them.
  setProperty("marlixQuestion", true);
}

void TPortDialog::DataBitsChanged() {
  // One and a half stop bits exist only with 5 data bits; the nearest otherwise is two.
  const bool five = dataBits_->currentData().toInt() == 5;
  // A disabled entry cannot be picked by the user, but code can still make it current, so the next
  // line moves a 1.5 already chosen to 2.
  if (auto* model = qobject_cast<QStandardItemModel*>(stopBits_->model())) model->item(1)->setEnabled(five);
  if (!five && stopBits_->currentIndex() == 1) stopBits_->setCurrentIndex(2);
}

std::optional<TPortRequest> TPortDialog::Choice(std::string* why) const {
  auto fail = [why](std::string text) {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  QString name = port_->currentText().trimmed();
  // A field that holds an entry's shown text, say the long SIM text, stands for that entry's name.
  for (int i = 0; i < port_->count(); ++i)
    if (port_->itemText(i) == name) name = port_->itemData(i).toString();
  if (name.isEmpty()) return fail("Choose a port, or type its name.");
  const QString rateText = baud_->currentText().trimmed();
  bool number = false;
  const qulonglong rate = rateText.toULongLong(&number);
  // Checked again although the field has a validator, since an empty field or 0 can stand there
  // unfinished.
  if (!number || rate == 0 || rate > kMaxRate)
    return fail("The baud rate is a whole number from 1 to 4294967295, not \"" + rateText.toStdString() + "\".");
  TPortRequest choice;
  choice.CommPort = PathBytes(name);
  choice.Settings = TLineSettings{static_cast<uint32_t>(rate), static_cast<uint8_t>(dataBits_->currentData().toInt()),
                                  static_cast<uint8_t>(parity_->currentIndex()),
                                  static_cast<uint8_t>(stopBits_->currentData().toInt()),
                                  static_cast<TFlowControl>(flow_->currentData().toInt())};
  return choice;
}

void TPortDialog::Request(bool connect) {
  std::string why;
  const std::optional<TPortRequest> choice = Choice(&why);
  if (!choice) {
    Desktop().MessageBox(HandleOf(this), why, "Port", kMbIconExclamation);
    return;
  }
  if (!connect) {
    emit SaveRequested(*choice);
    return;
  }
  // The dialog closes before the signal, so the receiver acts with it already out of the way;
  // choice is a local copy and outlives the close.
  if (!firstRun_) accept();
  emit ConnectRequested(*choice);
}

}  // namespace marlix
