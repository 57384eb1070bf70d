// The functions of sigrok's decoder library that Pinlatch calls, resolved
// with dlsym from the copy CDecoderLibrary loaded. Only decode/ includes this:
// it brings in the library's header and GLib's.
#pragma once

#include <libsigrokdecode/libsigrokdecode.h>

struct SrdApi {
  decltype(&srd_init) init = nullptr;
  decltype(&srd_decoder_load_all) decoderLoadAll = nullptr;
  decltype(&srd_decoder_list) decoderList = nullptr;
  decltype(&srd_log_callback_set) logCallbackSet = nullptr;
  decltype(&srd_log_loglevel_set) logLevelSet = nullptr;
  decltype(&srd_strerror) strerror = nullptr;
  decltype(&srd_package_version_string_get) packageVersion = nullptr;
  decltype(&srd_session_new) sessionNew = nullptr;
  decltype(&srd_session_metadata_set) sessionMetadataSet = nullptr;
  decltype(&srd_session_start) sessionStart = nullptr;
  decltype(&srd_session_send) sessionSend = nullptr;
  decltype(&srd_session_destroy) sessionDestroy = nullptr;
  decltype(&srd_pd_output_callback_add) outputCallbackAdd = nullptr;
  decltype(&srd_inst_new) instNew = nullptr;
  decltype(&srd_inst_stack) instStack = nullptr;
  decltype(&srd_inst_channel_set_all) instChannelSetAll = nullptr;
};
