// The Pins window's Decode tab: sigrok's protocol decoders on the recording
// shown. The decoders are chosen from the library's list, each with the pin
// of each of its channels and its options, stacked one on another where the
// library allows; their annotations go into lanes under the traces and into
// a table that follows the view and saves as CSV. The library is loaded the
// first time the tab is shown.
#pragma once

#include <QWidget>

#include "decode/RecordingDecoder.h"
#include "forms/AnnotationModel.h"
#include "forms/WaveformView.h"
#include "platform/qt/Forms.h"
#include "settings/Settings.h"
#include "ui_DecodeTab.h"

class TDecodeTab : public QWidget, public Ui::TDecodeTab {
  Q_OBJECT

 public:
  explicit TDecodeTab(QWidget* parent = nullptr);

  // Decodes what view shows, with decoder, from now on.
  void Use(CRecordingDecoder* decoder, TWaveformView* view);
  void ShowSettings(const PinsSettings& settings);
  void KeepSettings(PinsSettings& settings) const;

  void edtDecoderFilterChange(TObject* Sender);
  void cmbDecoderChange(TObject* Sender);
  void btnAddDecoderClick(TObject* Sender);
  void btnStackDecoderClick(TObject* Sender);
  void btnRemoveDecoderClick(TObject* Sender);
  void treDecodersChange(TObject* Sender);
  void btnDecodeClick(TObject* Sender);
  void btnCancelDecodeClick(TObject* Sender);
  void btnSaveAnnotationsClick(TObject* Sender);
  void cmbAnnotationRowsChange(TObject* Sender);

 signals:
  // A decode started with the tab's decoders: they are worth keeping.
  void SettingsUsed();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowLoaded();
  void HoldBackSettings();
  void ListDecoders();
  void ShowAnnotationRows();
  void ShowDecoders();
  // The decoder chosen in the list, and the one selected among those chosen
  // (its stack and level), if any.
  const DecoderInfo* Chosen() const;
  bool SelectedPlace(std::size_t& stack, std::size_t& level) const;
  void ShowSelectedSettings();
  void ShowDecoded(const SharedDecode& decode);
  void FollowView();
  void ShowState();

  CRecordingDecoder* decoder = nullptr;
  TWaveformView* view = nullptr;
  TAnnotationModel annotations;
  // The id of the decoder last chosen in the list, kept while a filter
  // lists none.
  QString lastChosen;
  // The decoders chosen, as the library will be asked to run them.
  DecodeRequest request;
  // Where the save dialog starts: the folder of the last annotations saved.
  QString annotationFolder;
};
