/*
 * Lets the user put together stacks of decoders, runs them on the recording in the view and lists
 * the annotations. The request holds the stacks: the buttons change it, the tree is rebuilt from
 * it, and a selected item is turned back into indices into it. Use has to come before the tab is
 * first shown, and showing the tab loads the library if need be; a request read from the settings
 * waits for that. Results come back by signal and reach the view and the table only if their
 * recording is still the one shown. ShowState then works out afresh which controls are enabled.
 */
#include "forms/DecodeTab.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QShowEvent>
#include <cerrno>
#include <cmath>

#include "decode/DecoderLibrary.h"
#include "decode/HeldBackOptions.h"
#include "decode/RequestText.h"
#include "forms/DecoderSettings.h"
#include "forms/ErrorBox.h"
#include "forms/GreyedReason.h"
#include "log/Log.h"
#include "pins/SampleFolder.h"
#include "pins/Units.h"
#include "platform/qt/Application.h"
#include "platform/qt/FileDialog.h"

namespace {

const QString CsvFilter = QStringLiteral("CSV files (*.csv)");

QString RateText(std::uint64_t rate) {
  return TWaveformView::FrequencyText(static_cast<double>(rate));
}

// "SPI (Serial Peripheral Interface)"
QString ListName(const DecoderInfo& decoder) {
  return QString::fromStdString(decoder.name) + QStringLiteral(" (") +
         QString::fromStdString(decoder.longname) + QLatin1Char(')');
}

// "SPI", "SPI or QSPI", "I²C, SPI or UART"
QString EitherOf(const QStringList& names) {
  // Fewer than two names need no "or", and an empty list must not get as far as back().
  if (names.size() < 2) return names.join(QString());
  return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") +
         names.back();
}

// Why a decoder cannot be added beside the others, or empty when it can.
QString WhyNotAdded(const DecoderInfo& chosen, const CDecoderLibrary& library, std::size_t stacks) {
  // The limit comes first, as it holds whichever decoder is chosen. After it, a decoder that reads
  // samples can start a stack; another one can only be told what it would stack on.
  if (stacks >= MaxStacks) return QStringLiteral("At most %1 stacks decode at once").arg(MaxStacks);
  if (chosen.TakesSamples()) return {};
  QStringList below;
  for (const DecoderInfo& info : library.Decoders())
    if (chosen.StacksOn(info)) below << QString::fromStdString(info.name);
  const QString id = QString::fromStdString(chosen.id);
  if (below.isEmpty()) return id + QStringLiteral(" takes no samples and no decoder's output");
  return id + QStringLiteral(" takes no samples: stack it on ") + EitherOf(below);
}

// Why a decoder cannot be stacked on top of one, or empty when it can.
QString WhyNotStacked(const DecoderInfo& chosen, const DecoderInfo& top, std::size_t decoders) {
  // Here too the limit comes before the question whether the two decoders match, so a full stack
  // is given as the reason even for one that would fit.
  if (decoders >= MaxStackDecoders)
    return QStringLiteral("A stack holds at most %1 decoders").arg(MaxStackDecoders);
  if (chosen.StacksOn(top)) return {};
  return QString::fromStdString(chosen.id) + QStringLiteral(" does not take ") +
         QString::fromStdString(top.name) + QStringLiteral("'s output");
}

// Whether the decoder's id, names or description hold the text.
bool Matches(const DecoderInfo& decoder, const QString& text) {
  // An empty filter is contained in any text, so it lists the whole library.
  for (const std::string* field : {&decoder.id, &decoder.name, &decoder.longname, &decoder.desc})
    if (QString::fromStdString(*field).contains(text, Qt::CaseInsensitive)) return true;
  return false;
}

}  // namespace

TDecodeTab::TDecodeTab(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  tblAnnotations->setModel(&annotations);
  // The last column holds the annotation's text and takes the width the others leave.
  tblAnnotations->horizontalHeader()->setStretchLastSection(true);
  tblAnnotations->verticalHeader()->hide();
  // The options and the table share what the splitter gives, the table most.
  splDecode->setStretchFactor(1, 1);
  splDecode->setStretchFactor(2, 2);
  ConnectEvent(edtDecoderFilter, &QLineEdit::textChanged, this,
               &TDecodeTab::edtDecoderFilterChange);
  ConnectEvent(cmbAnnotationRows, qOverload<int>(&QComboBox::currentIndexChanged), this,
               &TDecodeTab::cmbAnnotationRowsChange);
  // The model goes back to showing every row with each new decode, so the list of rows is refilled
  // at the same moment and starts at "All rows" again.
  connect(&annotations, &TAnnotationModel::DecodeChanged, this, &TDecodeTab::ShowAnnotationRows);
  ConnectEvent(cmbDecoder, qOverload<int>(&QComboBox::currentIndexChanged), this,
               &TDecodeTab::cmbDecoderChange);
  ConnectEvent(btnAddDecoder, &QPushButton::clicked, this, &TDecodeTab::btnAddDecoderClick);
  ConnectEvent(btnStackDecoder, &QPushButton::clicked, this, &TDecodeTab::btnStackDecoderClick);
  ConnectEvent(btnRemoveDecoder, &QPushButton::clicked, this, &TDecodeTab::btnRemoveDecoderClick);
  ConnectEvent(treDecoders, &QTreeWidget::itemSelectionChanged, this,
               &TDecodeTab::treDecodersChange);
  ConnectEvent(btnDecode, &QPushButton::clicked, this, &TDecodeTab::btnDecodeClick);
  ConnectEvent(btnCancelDecode, &QPushButton::clicked, this, &TDecodeTab::btnCancelDecodeClick);
  ConnectEvent(btnSaveAnnotations, &QPushButton::clicked, this,
               &TDecodeTab::btnSaveAnnotationsClick);
}

// To be called once, before the tab is shown: showEvent and the filter use decoder without a
// check, and a second call would connect each signal twice.
void TDecodeTab::Use(CRecordingDecoder* used, TWaveformView* shownIn) {
  decoder = used;
  view = shownIn;
  connect(decoder, &CRecordingDecoder::Loaded, this, &TDecodeTab::ShowLoaded);
  // The signal gives a fraction and the bar gets whole percent, cut off rather than rounded: 0.256
  // shows as 25.
  connect(decoder, &CRecordingDecoder::Progressed, prgDecode,
          [this](double done) { prgDecode->setValue(static_cast<int>(done * 100)); });
  connect(decoder, &CRecordingDecoder::Decoded, this, &TDecodeTab::ShowDecoded);
  // A save the user cancelled arrives as ECANCELED and gets no error box. The state is refreshed
  // in either case, as the save button is disabled while a save runs.
  connect(decoder, &CRecordingDecoder::Saved, this, [this](int error) {
    if (error && error != ECANCELED)
      ShowSystemMessage(HandleOf(window()), "Could not save the annotations",
                        static_cast<DWORD>(error));
    ShowState();
  });
  connect(view, &TWaveformView::AxisMoved, this, &TDecodeTab::FollowView);
  // Once the view has dropped its annotations, the table must not go on listing those of another
  // recording.
  connect(view, &TWaveformView::RecordingChanged, this, [this] {
    if (!view->ShownAnnotations()) annotations.Show(nullptr);
    ShowState();
  });
  ShowState();
}

// sigrok's library starts its Python and reads every decoder: seconds, paid
// only by a user who wants to decode.
void TDecodeTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A load that failed leaves its error behind, so showing the tab again does not try once more.
  if (!decoder->Library() && decoder->LoadError().isEmpty()) {
    cmbDecoder->clear();
    cmbDecoder->addItem(QStringLiteral("Loading sigrok's decoders..."));
    decoder->Load();
  }
  ShowState();
}

void TDecodeTab::ShowLoaded() {
  cmbDecoder->clear();
  if (!decoder->Library()) {
    cmbDecoder->addItem(QStringLiteral("sigrok's decoders are not installed"));
    // The narrow line gets the first line of the error only; the state line gets the whole of it,
    // with "a" and "b" on two lines joined as "a: b".
    lblDecoderInfo->setText(decoder->LoadError().section(QLatin1Char('\n'), 0, 0));
    lblDecodeState->setText(QString(decoder->LoadError()).replace('\n', QStringLiteral(": ")));
    ShowState();
    return;
  }
  ListDecoders();
  // Until now the decoders could not be edited: all of them came from the
  // settings file.
  HoldBackSettings();
  ShowDecoders();
}

// May run before Use or before the library is there. The request is then only stored, and
// ShowLoaded holds back its options and fills the tree later. With the library loaded both happen
// here, in that order, because the tree marks the decoders whose options were held back.
void TDecodeTab::ShowSettings(const PinsSettings& settings) {
  request = RequestFromText(settings.Decoders);
  annotationFolder = QFile::decodeName(settings.AnnotationFolder.c_str());
  if (!decoder || !decoder->Library()) return;
  HoldBackSettings();
  ShowDecoders();
}

// Which options name a program or a file the library tells, so this waits
// for it; no decode can start before.
void TDecodeTab::HoldBackSettings() {
  const std::vector<std::string> heldBack = HoldBackProgramsAndFiles(request, *decoder->Library());
  for (const std::string& line : heldBack)
    CSingleton<CLog>::Instance()->Log("not taken from the settings file: %s", line.c_str());
  if (!heldBack.empty())
    lblDecodeState->setText(QStringLiteral(
        "Options naming a program or a file were not taken from the settings file: select the "
        "decoder marked \"settings not taken\" to see them and use them"));
}

// The counterpart of ShowSettings: the folder goes through encodeName here and decodeName there,
// so a path comes back as it was.
void TDecodeTab::KeepSettings(PinsSettings& settings) const {
  settings.Decoders = RequestText(request);
  settings.AnnotationFolder = QFile::encodeName(annotationFolder).toStdString();
}

// ---- Choosing decoders ----

// The library's decoders that match the filter, the one chosen last kept
// chosen while it matches, and again once it matches after none did.
void TDecodeTab::ListDecoders() {
  if (!decoder->Library()) return;
  // Kept in a copy, as cmbDecoderChange at the end writes lastChosen again.
  const QString chosen = lastChosen;
  const QString filter = edtDecoderFilter->text().trimmed();
  {
    // Clearing and filling the box would report index changes along the way, and the first decoder
    // added would replace the one chosen last. The change is handled once by hand after the list
    // is complete.
    const QSignalBlocker quiet(cmbDecoder);
    cmbDecoder->clear();
    for (const DecoderInfo& info : decoder->Library()->Decoders())
      if (Matches(info, filter))
        cmbDecoder->addItem(ListName(info), QString::fromStdString(info.id));
    if (cmbDecoder->count() == 0) cmbDecoder->addItem(QStringLiteral("No decoder matches"));
    // findData gives -1 when the filter leaves out the decoder chosen last; the first entry is
    // selected then.
    cmbDecoder->setCurrentIndex(std::max(cmbDecoder->findData(chosen), 0));
  }
  cmbDecoderChange(nullptr);
}

void TDecodeTab::edtDecoderFilterChange(TObject*) { ListDecoders(); }

// The entries that are only messages, such as "No decoder matches", carry no id as their data, so
// callers have to be ready for null.
const DecoderInfo* TDecodeTab::Chosen() const {
  if (!decoder->Library()) return nullptr;
  return decoder->Library()->Find(cmbDecoder->currentData().toString().toStdString());
}

// The selection, not the current item: a screen reader selects an item
// without making it current.
bool TDecodeTab::SelectedPlace(std::size_t& stack, std::size_t& level) const {
  const QList<QTreeWidgetItem*> selected = treDecoders->selectedItems();
  if (selected.isEmpty()) return false;
  QTreeWidgetItem* item = selected.front();
  QTreeWidgetItem* top = item->parent() ? item->parent() : item;
  stack = static_cast<std::size_t>(treDecoders->indexOfTopLevelItem(top));
  // The tree is two levels deep: the lowest decoder is the top item, at level 0, and those stacked
  // on it are its children in order. In spi > spiflash, spiflash is child 0 and so level 1.
  level = item->parent() ? static_cast<std::size_t>(top->indexOfChild(item)) + 1 : 0;
  // The indices count only if the request has such a place, so callers may use them unchecked
  // after true.
  return stack < request.stacks.size() && level < request.stacks[stack].size();
}

void TDecodeTab::cmbDecoderChange(TObject*) {
  // Left alone when nothing is found, which is how the last choice survives a filter that matches
  // no decoder.
  if (const DecoderInfo* chosen = Chosen()) lastChosen = QString::fromStdString(chosen->id);
  ShowState();
}

void TDecodeTab::btnAddDecoderClick(TObject*) {
  const DecoderInfo* chosen = Chosen();
  // The same test that enables the button in ShowState, made again before the request is changed.
  if (!chosen || !WhyNotAdded(*chosen, *decoder->Library(), request.stacks.size()).isEmpty())
    return;
  request.stacks.push_back({{chosen->id, FirstChannelMap(*chosen), {}}});
  ShowDecoders();
  // ShowDecoders rebuilt the tree with its signals blocked; selecting the new item now sends the
  // signal that brings up its settings.
  treDecoders->setCurrentItem(treDecoders->topLevelItem(treDecoders->topLevelItemCount() - 1));
}

// The new decoder goes on top of the stack whichever of its decoders is selected, so it is the
// last one whose output has to suit it.
void TDecodeTab::btnStackDecoderClick(TObject*) {
  std::size_t stack = 0, level = 0;
  const DecoderInfo* chosen = Chosen();
  if (!chosen || !SelectedPlace(stack, level)) return;
  DecoderStack& decoders = request.stacks[stack];
  const DecoderInfo* top = decoder->Library()->Find(decoders.back().id);
  if (!top || !WhyNotStacked(*chosen, *top, decoders.size()).isEmpty()) return;
  // Starts without pins: a stacked decoder reads the output of the one below it, not the samples.
  decoders.push_back({chosen->id, {}, {}});
  ShowDecoders();
  QTreeWidgetItem* stackItem = treDecoders->topLevelItem(static_cast<int>(stack));
  treDecoders->setCurrentItem(stackItem->child(stackItem->childCount() - 1));
}

// A decoder goes with those stacked on it: they would have nothing to read.
void TDecodeTab::btnRemoveDecoderClick(TObject*) {
  std::size_t stack = 0, level = 0;
  if (!SelectedPlace(stack, level)) return;
  DecoderStack& decoders = request.stacks[stack];
  // With three decoders in the stack, removing level 1 leaves the lowest alone; removing level 0
  // empties the stack.
  decoders.erase(decoders.begin() + static_cast<std::ptrdiff_t>(level), decoders.end());
  // An empty stack would get no item in the tree, and the top items after it would then stand for
  // the wrong stacks.
  if (decoders.empty())
    request.stacks.erase(request.stacks.begin() + static_cast<std::ptrdiff_t>(stack));
  ShowDecoders();
}

void TDecodeTab::treDecodersChange(TObject*) {
  ShowSelectedSettings();
  ShowState();
}

// The stacks as a tree: each lowest decoder, with those on it below it.
void TDecodeTab::ShowDecoders() {
  // While the tree is being rebuilt its items do not match the request, so a selection change must
  // not be acted on. The settings and the state are brought up to date at the end instead.
  const QSignalBlocker quiet(treDecoders);
  treDecoders->clear();
  for (const DecoderStack& stack : request.stacks) {
    QTreeWidgetItem* top = nullptr;
    for (const DecoderSetup& setup : stack) {
      // A decoder the library does not have is still listed, by its bare id, so that the user can
      // see it and remove it.
      const DecoderInfo* info = decoder->Library() ? decoder->Library()->Find(setup.id) : nullptr;
      QString name = info ? ListName(*info) : QString::fromStdString(setup.id);
      if (!setup.heldBack.empty()) name += QStringLiteral(" (settings not taken)");
      auto* item = new QTreeWidgetItem(QStringList(name));
      // The first decoder becomes the top item and the rest its direct children, not children of
      // each other: SelectedPlace counts on this.
      if (top)
        top->addChild(item);
      else
        treDecoders->addTopLevelItem(top = item);
    }
  }
  treDecoders->expandAll();
  ShowSelectedSettings();
  ShowState();
}

void TDecodeTab::ShowSelectedSettings() {
  std::size_t stack = 0, level = 0;
  const DecoderInfo* info = nullptr;
  if (SelectedPlace(stack, level) && decoder->Library())
    info = decoder->Library()->Find(request.stacks[stack][level].id);
  // Without a selection, or for a decoder the library does not know, there is no description to
  // build the settings from.
  if (!info) return ClearDecoderSettings(layoutDecoderSettings);
  ShowDecoderSettings(layoutDecoderSettings, *info, request.stacks[stack][level], level == 0,
                      [this] { ShowState(); });
}

// ---- Decoding ----

namespace {

// Why the part of the recording marked is not decoded either, and what would
// make it short enough.
QString MarkedTooLongText(const TimeSpan& marked, bool betweenCursors, std::uint64_t sampleBound) {
  // The shortest length that does not fit, hence "less than" in the text. The zoom is rounded down
  // and one added for the same reason: 2.5 times this length asks for 3, and exactly 2 times also
  // asks for 3, as halving it would give a length that still does not fit.
  const double longest = static_cast<double>(LengthBeyondBound(sampleBound));
  const double length = static_cast<double>(marked.Length());
  const QString start = QStringLiteral("Not decoded: the whole recording needs %1, ")
                            .arg(QString::fromStdString(BeyondBoundText(sampleBound)));
  if (betweenCursors)
    return start +
           QStringLiteral("and so do the %1 between the cursors: set them less than %2 apart")
               .arg(TWaveformView::TimeText(length), TWaveformView::TimeText(longest));
  return start + QStringLiteral("and so does the %1 in view: zoom in at least %2 times")
                     .arg(TWaveformView::TimeText(length))
                     .arg(std::floor(length / longest) + 1, 0, 'f', 0);
}

}  // namespace

// A recording too long for the sample bound is decoded in part: between the
// cursors, or what the view shows.
void TDecodeTab::btnDecodeClick(TObject*) {
  const Recording* shown = view->ShownRecording();
  if (!shown || !decoder->Library()) return;
  const std::string problem = CheckRequest(request, *decoder->Library());
  if (!problem.empty()) {
    lblDecodeState->setText(QString::fromStdString(problem));
    return;
  }
  // The window goes into a copy, so it holds for this decode only and the next click works it out
  // anew from the cursors and the view.
  DecodeRequest chosen = request;
  const std::optional<TimeSpan> whole = RecordingSpan(*shown);
  // A recording without entries has no span and goes on without a window.
  if (whole && !FitsSampleBound(*whole, chosen.sampleBound)) {
    // Only chooses the wording of the message below: move the cursors, or zoom in.
    const bool betweenCursors = view->Cursor(0) && view->Cursor(1);
    chosen.window = view->MarkedSpan();
    if (!chosen.window) {
      lblDecodeState->setText(
          QStringLiteral("Not decoded: the cursors mark none of the recording"));
      return;
    }
    if (!FitsSampleBound(*chosen.window, chosen.sampleBound)) {
      lblDecodeState->setText(
          MarkedTooLongText(*chosen.window, betweenCursors, chosen.sampleBound));
      return;
    }
  }
  // If the decode does not start, the progress and the text stay as they were.
  if (!decoder->Decode(view->ShownShared(), chosen)) return;
  emit SettingsUsed();
  prgDecode->setValue(0);
  lblDecodeState->setText(QStringLiteral("Decoding..."));
  ShowState();
}

void TDecodeTab::btnCancelDecodeClick(TObject*) { decoder->Cancel(); }

// "All rows", then each lane of the decode shown by its label.
void TDecodeTab::ShowAnnotationRows() {
  // Refilling would report a new index and have the model reset a second time, though it already
  // shows every row.
  const QSignalBlocker quiet(cmbAnnotationRows);
  cmbAnnotationRows->clear();
  cmbAnnotationRows->addItem(QStringLiteral("All rows"));
  // Each entry carries its lane number as data, while "All rows" carries none;
  // cmbAnnotationRowsChange tells them apart by that.
  if (const SharedDecode& decode = annotations.Shown())
    for (std::size_t lane = 0; lane < decode->lanes.size(); ++lane)
      cmbAnnotationRows->addItem(QString::fromStdString(decode->lanes[lane].Label()),
                                 static_cast<uint>(lane));
  cmbAnnotationRows->setEnabled(cmbAnnotationRows->count() > 1);
}

void TDecodeTab::cmbAnnotationRowsChange(TObject*) {
  const QVariant lane = cmbAnnotationRows->currentData();
  annotations.ShowLane(lane.isValid() ? std::optional<std::uint32_t>(lane.toUInt()) : std::nullopt);
  // The model was reset and its rows are numbered differently now, so the table has to find the
  // view's place again.
  FollowView();
}

// Puts together one line from the parts that apply, shows it and logs it with the request. This
// happens for a cancelled or failed decode too, whose annotations so far are shown like any
// others.
void TDecodeTab::ShowDecoded(const SharedDecode& decode) {
  const DecodeResult& result = decode->result;
  QString text = QStringLiteral("%1 annotations at %2")
                     .arg(decode->byStart.size())
                     .arg(RateText(result.clock.rate));
  // Changes share a sample where the bound made the rate lower than the changes asked for; the
  // count is given only in that case.
  if (result.clock.Bounded())
    text += QStringLiteral("; %1 changes shared a sample").arg(result.clock.mergedChanges);
  if (result.annotationBoundReached)
    text += QStringLiteral("; the first %1 kept").arg(decode->byStart.size());
  // The times come from the clock, not the window: the clock cut the window to the recording's
  // span.
  if (decode->request.window)
    text += QStringLiteral("; decoded from %1 to %2: the whole recording needs %3")
                .arg(TWaveformView::TimeText(static_cast<double>(result.clock.origin)),
                     TWaveformView::TimeText(static_cast<double>(result.clock.last)),
                     QString::fromStdString(BeyondBoundText(decode->request.sampleBound)));
  if (result.cancelled) text += QStringLiteral("; cancelled");
  if (!result.error.empty())
    text += QStringLiteral("; ") + QString::fromStdString(result.error).section('\n', 0, 0);
  lblDecodeState->setText(text);
  CSingleton<CLog>::Instance()->Log(
      "decoded %s with %s: %s", decode->recording->recording.port.c_str(),
      RequestText(decode->request).c_str(), text.toUtf8().constData());
  // Another recording may have been opened while this one was decoded, and these annotations would
  // not belong to it. The comparison is of the shared recording itself, not of its contents.
  if (decode->recording == view->ShownShared()) {
    view->ShowAnnotations(decode);
    annotations.Show(decode);
    // Comes after Show, since filling the table anew loses its scroll position.
    FollowView();
  }
  ShowState();
}

// The table shows the annotations where the view is.
void TDecodeTab::FollowView() {
  if (annotations.rowCount() == 0) return;
  // A view that starts past the last annotation's start gives the row count itself: with 50 rows,
  // 50 becomes 49, the last one.
  const int row = std::min(annotations.FirstRowFrom(units::NearestTime(view->Axis().Start())),
                           annotations.rowCount() - 1);
  tblAnnotations->scrollTo(annotations.index(row, 0), QAbstractItemView::PositionAtTop);
}

void TDecodeTab::btnSaveAnnotationsClick(TObject*) {
  // What is saved is the decoder's last decode, whatever rows the table shows; the recording in
  // view only lends its port to the suggested name.
  if (!decoder->Last()) return;
  const Recording* shown = view->ShownRecording();
  const FileChoice choice =
      AskForFile({window(),
                  true,
                  QStringLiteral("Save annotations"),
                  {CsvFilter},
                  StartFolder(annotationFolder),
                  SuggestedName(shown ? shown->port : std::string(), QDateTime::currentDateTime(),
                                QStringLiteral("-annotations.csv"))});
  if (choice.path.isEmpty()) return;
  // Remembered as soon as a file is chosen, so the next dialog opens there even if the save fails.
  annotationFolder = FolderOf(choice.path);
  emit SettingsUsed();
  QString path = choice.path;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");
  if (!decoder->SaveCsv(path)) return;
  CSingleton<CLog>::Instance()->Log("annotations saved as %s", path.toLocal8Bit().constData());
  ShowState();
}

// Works everything out from the decoder, the request and the selection and changes none of them,
// so any handler may call it after its own step.
void TDecodeTab::ShowState() {
  // Before Use there is neither a decoder nor a view to ask.
  if (!decoder) return;
  const bool loaded = decoder->Library() != nullptr;
  const DecoderInfo* chosen = Chosen();
  std::size_t stack = 0, level = 0;
  const bool selected = SelectedPlace(stack, level);
  // The top of the selected stack, not the selected decoder, as that is where btnStackDecoderClick
  // would put the new one.
  const DecoderInfo* top =
      selected && loaded ? decoder->Library()->Find(request.stacks[stack].back().id) : nullptr;
  const bool decoding = decoder->Decoding();
  cmbDecoder->setEnabled(loaded);
  edtDecoderFilter->setEnabled(loaded);
  const QString notAdded =
      chosen ? WhyNotAdded(*chosen, *decoder->Library(), request.stacks.size()) : QString();
  const QString notStacked =
      chosen && top ? WhyNotStacked(*chosen, *top, request.stacks[stack].size()) : QString();
  btnAddDecoder->setEnabled(chosen && notAdded.isEmpty());
  btnStackDecoder->setEnabled(chosen && top && notStacked.isEmpty());
  btnAddDecoder->setAccessibleDescription(notAdded);
  btnStackDecoder->setAccessibleDescription(notStacked);
  // A greyed button says why where the decoder's description is; without
  // the library, that line says how to install it.
  const QString why = !notAdded.isEmpty() ? notAdded : notStacked;
  if (loaded)
    lblDecoderInfo->setText(!why.isEmpty() ? why
                            : chosen       ? QString::fromStdString(chosen->desc)
                                           : QString());
  // The tree and the remove button are disabled during a decode, and the settings of another
  // decoder cannot be brought up meanwhile.
  btnRemoveDecoder->setEnabled(selected && !decoding);
  treDecoders->setEnabled(!decoding);
  // Needs only a stack and a recording; whether the request holds together is checked on the
  // click, which can then say what is wrong.
  btnDecode->setEnabled(loaded && !decoding && !request.stacks.empty() &&
                        view->ShownRecording() != nullptr);
  prgDecode->setVisible(decoding);
  btnCancelDecode->setVisible(decoding);
  btnSaveAnnotations->setEnabled(decoder->Last() && !decoder->Saving());
  // Looked up on the first call only: the program's place does not change while it runs, and this
  // method runs after nearly any event in the tab.
  static const QString samples = QString::fromStdString(SampleFolder(Application->ExeName()));
  // Asks for the library as well, since without it this label holds the reason the library could
  // not be loaded.
  ShowGreyedReason(lblDecodeState,
                   samples.isEmpty() ? QStringLiteral("Make or open a recording to decode it")
                                     : QStringLiteral("Make or open a recording to decode it, or "
                                                      "open a sample from %1 to try a decoder")
                                           .arg(samples),
                   loaded && !view->ShownRecording());
}
