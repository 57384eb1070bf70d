/*
 * Runs one decoder stack through the library's C functions. The constructor makes the session,
 * Build adds the decoders from the lowest up, and only after that come the annotation callback,
 * the sample rate and the start. Send then pushes chunks of samples in, and while it waits the
 * library calls OnAnnotation, which works out the level of the decoder that spoke and passes its
 * annotation to the collector. The first failure is kept as text, and from then on Send does
 * nothing.
 */
#include "decode/DecodeSession.h"

#include <cstdio>
#include <memory>

#include "decode/SrdApi.h"

namespace {

// The library's tables of options and channels: id to value, both owned by
// the table (the library takes out the options it has set).
using VariantTable = std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)>;

// The table runs g_free on its keys and g_variant_unref on its values, so whatever goes in must be
// an allocated key and a reference the table may drop.
VariantTable NewVariantTable() {
  return VariantTable(g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                            reinterpret_cast<GDestroyNotify>(g_variant_unref)),
                      &g_hash_table_unref);
}

// The key is copied because the table frees it; g_variant_ref_sink turns a new variant's floating
// reference into the one the table drops later.
void Insert(GHashTable* table, const std::string& id, GVariant* value) {
  g_hash_table_insert(table, g_strdup(id.c_str()), g_variant_ref_sink(value));
}

GVariant* VariantOf(const OptionValue& value) {
  if (const auto* text = std::get_if<std::string>(&value))
    return g_variant_new_string(text->c_str());
  if (const auto* whole = std::get_if<std::int64_t>(&value)) return g_variant_new_int64(*whole);
  return g_variant_new_double(std::get<double>(value));
}

// Every option of the decoder gets a value: the library leaves an instance
// made without a table with no options at all, not with the defaults.
VariantTable OptionsOf(const DecoderSetup& setup, const DecoderInfo& decoder) {
  VariantTable table = NewVariantTable();
  // Only setup.options is read, so heldBack values never reach the decoder. An option left out
  // here is simply absent from the table.
  for (const auto& [id, value] : setup.options)
    if (const DecoderOption* option = decoder.Option(id))
      if (const auto typed = ValueForOption(*option, value))
        Insert(table.get(), id, VariantOf(*typed));
  return table;
}

}  // namespace

CDecodeSession::CDecodeSession(const CDecoderLibrary& library, const DecoderStack& stack,
                               int stackIndex, const CSampleLayout& layout,
                               const SampleClock& clock, CAnnotationCollector& collector)
    : library(library), stackIndex(stackIndex), layout(layout), clock(clock), collector(collector) {
  const SrdApi& api = library.Api();
  if (api.sessionNew(&session) != SRD_OK) {
    // The destructor destroys any session that is not null, so a failed make must leave null here.
    session = nullptr;
    Fail("could not make a session", SRD_ERR);
    return;
  }
  if (!Build(stack)) return;
  // The library keeps this pointer for its callbacks, so the object must stay at its address while
  // the session lives.
  api.outputCallbackAdd(session, SRD_OUTPUT_ANN, &CDecodeSession::OnAnnotation, this);
  int result =
      api.sessionMetadataSet(session, SRD_CONF_SAMPLERATE, g_variant_new_uint64(clock.rate));
  if (result == SRD_OK) result = api.sessionStart(session);
  if (result != SRD_OK) Fail("did not start", result);
}

CDecodeSession::~CDecodeSession() {
  if (session) library.Api().sessionDestroy(session);
}

bool CDecodeSession::Build(const DecoderStack& stack) {
  const SrdApi& api = library.Api();
  for (const DecoderSetup& setup : stack) {
    // Find gives null for an unknown id; the constructor's precondition, a stack that passed
    // CheckRequest, is what allows the dereference below.
    const DecoderInfo* decoder = library.Find(setup.id);
    VariantTable options = OptionsOf(setup, *decoder);
    srd_decoder_inst* instance = api.instNew(session, setup.id.c_str(), options.get());
    if (!instance) return Fail("could not make " + setup.id, SRD_ERR);
    // With spi then spiflash, spi finds instances empty and gets its channels, and spiflash is
    // stacked on the spi instance.
    if (instances.empty() ? !SetChannels(instance, setup)
                          : api.instStack(session, instances.back().instance, instance) != SRD_OK)
      return Fail("could not set up " + setup.id, SRD_ERR);
    // Added only once set up, one per decoder in stack order, so the index here is the level
    // OnAnnotation reports.
    instances.push_back({instance, decoder});
  }
  return true;
}

bool CDecodeSession::SetChannels(srd_decoder_inst* instance, const DecoderSetup& setup) {
  VariantTable channels = NewVariantTable();
  // The library wants the bit within a sample, not the pin number: with pins 3, 5 and 9 mapped,
  // pin 5 is bit 1.
  for (const auto& [channel, pin] : setup.pins)
    Insert(channels.get(), channel, g_variant_new_int32(layout.BitOf(pin)));
  return library.Api().instChannelSetAll(instance, channels.get()) == SRD_OK;
}

// Keeps the first failure, since later ones tend to follow from it, and returns false so that
// callers can return its result directly.
bool CDecodeSession::Fail(const std::string& what, int error) {
  // srd_strerror of 0.5.3 has no text for what srd_session_send gives once a
  // decoder's Python ended with an exception.
  const std::string why =
      error == SRD_ERR_TERM_REQ ? "its decoder ended with an error" : library.Api().strerror(error);
  if (failure.empty()) failure = what + ": " + why;
  return false;
}

void CDecodeSession::Send(std::uint64_t first, const std::uint8_t* samples, std::size_t count) {
  if (!failure.empty() || count == 0) return;
  const std::size_t unitSize = layout.UnitSize();
  // The end is exclusive and the length is in bytes: 500 samples of 2 bytes from 1000 on go as
  // 1000, 1500 and 1000 bytes.
  const int result =
      library.Api().sessionSend(session, first, first + count, samples, count * unitSize, unitSize);
  if (result == SRD_OK) return;
  char where[64];
  // TimeOf gives nanoseconds, so 2500000 prints as 2.500000 ms. It is the time of the chunk's
  // first sample; the error itself may lie later in the chunk.
  std::snprintf(where, sizeof where, "stopped in the samples from %.6f ms",
                static_cast<double>(clock.TimeOf(first)) / 1e6);
  Fail(where, result);
}

// On the library's thread for the stack, while Send waits for it.
void CDecodeSession::OnAnnotation(srd_proto_data* data, void* session) {
  auto* self = static_cast<CDecodeSession*>(session);
  const auto* annotation = static_cast<const srd_proto_data_annotation*>(data->data);
  // One callback serves the whole stack, so the instance pointer tells which level the annotation
  // came from.
  for (std::size_t level = 0; level < self->instances.size(); ++level) {
    const Instance& instance = self->instances[level];
    if (instance.instance != data->pdo->di) continue;
    // The library refuses a class that the decoder does not have before this.
    const int annotationClass = annotation->ann_class;
    self->collector.Add(self->stackIndex, static_cast<int>(level), annotationClass,
                        instance.decoder->rowOfClass[annotationClass], data->start_sample,
                        data->end_sample, annotation->ann_text);
    return;
  }
}
