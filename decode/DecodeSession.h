// One stack of a request as a session of sigrok's decoder library: its
// decoders stacked, the lowest one's channels on the layout's bits, the
// options, the clock's rate, and every annotation going to the collector.
// Built, fed and destroyed on one thread, during the library's turn
// (CDecoderLibrary::TakeTurn). A session of its own for each stack, because
// the library stops a session at its first failing decoder: so a failure
// stops only its own stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decode/AnnotationCollector.h"
#include "decode/DecodeRequest.h"
#include "decode/DecoderLibrary.h"
#include "decode/SampleClock.h"
#include "decode/SampleLayout.h"

struct srd_session;
struct srd_decoder_inst;
struct srd_proto_data;

class CDecodeSession {
 public:
  // The stack must have passed CheckRequest.
  CDecodeSession(const CDecoderLibrary& library, const DecoderStack& stack, int stackIndex,
                 const CSampleLayout& layout, const SampleClock& clock,
                 CAnnotationCollector& collector);
  // The library ends the decoders' threads.
  ~CDecodeSession();
  CDecodeSession(const CDecodeSession&) = delete;
  CDecodeSession& operator=(const CDecodeSession&) = delete;

  // Empty while it runs, else why it could not start or where it stopped,
  // with the library's error.
  const std::string& Failure() const { return failure; }
  // Hands the samples numbered from first on to the decoders and returns
  // once they have gone through them; does nothing once failed.
  void Send(std::uint64_t first, const std::uint8_t* samples, std::size_t count);

 private:
  struct Instance {
    srd_decoder_inst* instance;
    const DecoderInfo* decoder;
  };

  bool Build(const DecoderStack& stack);
  bool SetChannels(srd_decoder_inst* instance, const DecoderSetup& setup);
  bool Fail(const std::string& what, int error);
  static void OnAnnotation(srd_proto_data* data, void* session);

  const CDecoderLibrary& library;
  const int stackIndex;
  const CSampleLayout& layout;
  const SampleClock& clock;
  CAnnotationCollector& collector;
  srd_session* session = nullptr;
  std::vector<Instance> instances;  // by level, the lowest first
  std::string failure;
};
