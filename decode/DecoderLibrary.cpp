#include "decode/DecoderLibrary.h"

#include <dlfcn.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "decode/LibraryProbe.h"
#include "decode/PythonStart.h"
#include "decode/SrdApi.h"
#include "decode/Symbols.h"

namespace {

// What the library logs as errors is kept up to this size per turn: a
// decoder that fails on every chunk must not fill the memory.
constexpr std::size_t LoggedErrorLimit = 4096;

std::mutex loadMutex;
// The one library of the process once it was opened: started, or failed to
// start and kept as it is (it may not be started twice).
CDecoderLibrary* opened = nullptr;

std::string Hinted(const std::string& reason) {
  return std::string(CDecoderLibrary::InstallHint) + "\n" + reason;
}

// The functions from an opened library, or null with the first one missing.
std::unique_ptr<SrdApi> ResolveApi(void* handle, std::string& missing) {
  auto api = std::make_unique<SrdApi>();
  ResolveSymbol(handle, "srd_init", api->init, missing);
  ResolveSymbol(handle, "srd_decoder_load_all", api->decoderLoadAll, missing);
  ResolveSymbol(handle, "srd_decoder_list", api->decoderList, missing);
  ResolveSymbol(handle, "srd_log_callback_set", api->logCallbackSet, missing);
  ResolveSymbol(handle, "srd_log_loglevel_set", api->logLevelSet, missing);
  ResolveSymbol(handle, "srd_strerror", api->strerror, missing);
  ResolveSymbol(handle, "srd_package_version_string_get", api->packageVersion, missing);
  ResolveSymbol(handle, "srd_session_new", api->sessionNew, missing);
  ResolveSymbol(handle, "srd_session_metadata_set", api->sessionMetadataSet, missing);
  ResolveSymbol(handle, "srd_session_start", api->sessionStart, missing);
  ResolveSymbol(handle, "srd_session_send", api->sessionSend, missing);
  ResolveSymbol(handle, "srd_session_destroy", api->sessionDestroy, missing);
  ResolveSymbol(handle, "srd_pd_output_callback_add", api->outputCallbackAdd, missing);
  ResolveSymbol(handle, "srd_inst_new", api->instNew, missing);
  ResolveSymbol(handle, "srd_inst_stack", api->instStack, missing);
  ResolveSymbol(handle, "srd_inst_channel_set_all", api->instChannelSetAll, missing);
  return missing.empty() ? std::move(api) : nullptr;
}

// Python's signal module, which some decoders import as the library loads
// them, takes SIGINT for itself while it is at its default: its handler only
// sets a flag for Python code to look at, so Ctrl+C would no longer end the
// program. The program keeps its own handling.
class CInterruptKept {
 public:
  CInterruptKept() { sigaction(SIGINT, nullptr, &saved); }
  ~CInterruptKept() { sigaction(SIGINT, &saved, nullptr); }
  CInterruptKept(const CInterruptKept&) = delete;
  CInterruptKept& operator=(const CInterruptKept&) = delete;

 private:
  struct sigaction saved {};
};

// libsigrokdecode 0.5.3 gives back a reference to Python's True or False
// that it never took each time a decoder asks has_channel() (sigrok bug 1671,
// fixed after 0.5.3): parallel costs about ten of them per decode, and Python
// 3.11 aborts the whole program once either count reaches zero, after some
// tens of decodes (sigrok-cli, which decodes once, aborts as Python ends).
// Both get a reserve of references that no run of the program uses up. The
// library's Python is reached through its own handle, with the GIL held.
constexpr int BooleanReserve = 1 << 20;

void KeepPythonBooleans(void* handle) {
  using EnsureGil = int (*)();
  using ReleaseGil = void (*)(int);
  using IncRef = void (*)(void*);
  const auto ensureGil = reinterpret_cast<EnsureGil>(dlsym(handle, "PyGILState_Ensure"));
  const auto releaseGil = reinterpret_cast<ReleaseGil>(dlsym(handle, "PyGILState_Release"));
  const auto incRef = reinterpret_cast<IncRef>(dlsym(handle, "Py_IncRef"));
  void* const trueObject = dlsym(handle, "_Py_TrueStruct");
  void* const falseObject = dlsym(handle, "_Py_FalseStruct");
  if (!ensureGil || !releaseGil || !incRef || !trueObject || !falseObject) return;
  const int gil = ensureGil();
  for (int i = 0; i < BooleanReserve; ++i) {
    incRef(trueObject);
    incRef(falseObject);
  }
  releaseGil(gil);
}

template <typename Item, typename Action>
void ForEach(const GSList* list, Action action) {
  for (; list; list = list->next) action(static_cast<Item>(list->data));
}

std::string TextOf(const char* text) { return text ? text : ""; }

std::vector<std::string> Texts(const GSList* list) {
  std::vector<std::string> texts;
  ForEach<const char*>(list, [&](const char* text) { texts.push_back(TextOf(text)); });
  return texts;
}

// The library types option values as text, whole numbers or reals (from the
// decoder's Python str, int and float).
OptionValue ValueOf(GVariant* value) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT64)) return g_variant_get_int64(value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) return g_variant_get_double(value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
    return std::string(g_variant_get_string(value, nullptr));
  gchar* printed = g_variant_print(value, FALSE);
  std::string text(printed);
  g_free(printed);
  return text;
}

std::vector<DecoderChannel> ChannelsOf(const GSList* list) {
  std::vector<DecoderChannel> channels;
  ForEach<const srd_channel*>(list, [&](const srd_channel* channel) {
    channels.push_back({TextOf(channel->id), TextOf(channel->name), TextOf(channel->desc)});
  });
  return channels;
}

DecoderInfo InfoOf(const srd_decoder& decoder) {
  DecoderInfo info;
  info.id = TextOf(decoder.id);
  info.name = TextOf(decoder.name);
  info.longname = TextOf(decoder.longname);
  info.desc = TextOf(decoder.desc);
  info.channels = ChannelsOf(decoder.channels);
  info.optionalChannels = ChannelsOf(decoder.opt_channels);
  ForEach<const srd_decoder_option*>(decoder.options, [&](const srd_decoder_option* option) {
    DecoderOption item{TextOf(option->id), TextOf(option->desc), ValueOf(option->def), {}};
    ForEach<GVariant*>(option->values,
                       [&](GVariant* value) { item.values.push_back(ValueOf(value)); });
    info.options.push_back(std::move(item));
  });
  // Each class is a vector of two texts: its id and its description.
  ForEach<char* const*>(decoder.annotations, [&](char* const* pair) {
    info.annotationClasses.push_back({TextOf(pair[0]), TextOf(pair[1])});
  });
  ForEach<const srd_decoder_annotation_row*>(
      decoder.annotation_rows, [&](const srd_decoder_annotation_row* row) {
        AnnotationRow item{TextOf(row->id), TextOf(row->desc), {}};
        ForEach<gpointer>(row->ann_classes, [&](gpointer annotationClass) {
          item.classes.push_back(GPOINTER_TO_INT(annotationClass));
        });
        info.annotationRows.push_back(std::move(item));
      });
  info.CompleteRows();
  info.inputs = Texts(decoder.inputs);
  info.outputs = Texts(decoder.outputs);
  return info;
}

}  // namespace

CDecoderLibrary* CDecoderLibrary::Load(std::string& error, const std::string& path,
                                       const std::string& probe) {
  std::lock_guard<std::mutex> lock(loadMutex);
  std::string reason = opened ? opened->Compare(path) : Open(path, probe);
  if (reason.empty() && !opened->started) reason = opened->failure;
  if (reason.empty()) return opened;
  error = Hinted(reason);
  return nullptr;
}

std::string CDecoderLibrary::Open(const std::string& path, const std::string& probe) {
  // A file the process never mapped is tried in a process of its own first.
  std::string reason = ProbeLibrary(path, probe);
  if (!reason.empty()) return reason;
  dlerror();
  // Local: nothing else in the program sees its symbols or Python's.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return dlerror();
  std::string missing;
  std::unique_ptr<SrdApi> api = ResolveApi(handle, missing);
  if (!api) {
    dlclose(handle);
    return path + " is not sigrok's decoder library 0.5: it has no " + missing;
  }
  // Never unloaded nor destroyed: the library cannot be started again, and
  // decoding threads of its own may run until the process ends.
  opened = new CDecoderLibrary(handle, std::move(api));
  opened->failure = opened->Start(path);
  opened->started = opened->failure.empty();
  return "";
}

// Only a file the process has mapped already is opened again: another copy
// is never mapped beside the one in use.
std::string CDecoderLibrary::Compare(const std::string& path) const {
  dlerror();
  void* same = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (same) dlclose(same);  // the count this call added; the library stays
  if (same == handle) return "";
  const char* unopened = same ? nullptr : dlerror();  // a file missing, or no library
  return unopened ? unopened : path + " is another copy of the library than the one in use";
}

CDecoderLibrary::CDecoderLibrary(void* handle, std::unique_ptr<SrdApi> api)
    : handle(handle), api(std::move(api)) {}

CDecoderLibrary::~CDecoderLibrary() = default;

std::string CDecoderLibrary::Start(const std::string& path) {
  api->logCallbackSet(&CDecoderLibrary::Log, this);
  api->logLevelSet(SRD_LOG_ERR);
  int result = SRD_OK;
  {
    CInterruptKept interruptKept;
    // Python started and checked here, srd_init finds it running.
    const std::string python = StartPython(handle, path);
    if (!python.empty()) return python;
    result = api->init(nullptr);
    if (result == SRD_OK) result = api->decoderLoadAll();
  }
  const std::string logged = TakeLogged();
  if (result != SRD_OK)
    return "sigrok's decoder library did not start: " + std::string(api->strerror(result)) +
           (logged.empty() ? "" : "\n" + logged);
  KeepPythonBooleans(handle);
  ReadDecoders();
  if (decoders.empty()) return "sigrok's decoder library found no decoders";
  version = TextOf(api->packageVersion());
  return "";
}

void CDecoderLibrary::ReadDecoders() {
  ForEach<const srd_decoder*>(api->decoderList(), [this](const srd_decoder* decoder) {
    decoders.push_back(InfoOf(*decoder));
  });
  std::sort(decoders.begin(), decoders.end(),
            [](const DecoderInfo& a, const DecoderInfo& b) { return a.id < b.id; });
}

const DecoderInfo* CDecoderLibrary::Find(const std::string& id) const {
  const auto found = std::lower_bound(
      decoders.begin(), decoders.end(), id,
      [](const DecoderInfo& decoder, const std::string& wanted) { return decoder.id < wanted; });
  return found != decoders.end() && found->id == id ? &*found : nullptr;
}

bool CDecoderLibrary::TakeTurn(const std::atomic<bool>& cancelled) {
  while (!cancelled.load(std::memory_order_acquire))
    if (turn.try_lock_for(std::chrono::milliseconds(20))) {
      TakeLogged();  // what came between turns belongs to no session
      return true;
    }
  return false;
}

std::string CDecoderLibrary::EndTurn() {
  std::string logged = TakeLogged();
  turn.unlock();
  return logged;
}

std::string CDecoderLibrary::TakeLogged() {
  std::lock_guard<std::mutex> lock(logMutex);
  return std::exchange(loggedErrors, {});
}

// Called on whichever thread logs: a decoder's exception comes from the
// library's own thread for that decoder.
int CDecoderLibrary::Log(void* library, int level, const char* format, va_list arguments) {
  if (level > SRD_LOG_ERR) return SRD_OK;
  gchar* text = g_strdup_vprintf(format, arguments);
  auto* self = static_cast<CDecoderLibrary*>(library);
  {
    std::lock_guard<std::mutex> lock(self->logMutex);
    std::string& errors = self->loggedErrors;
    errors.append(text).append("\n");
    errors.resize(std::min(errors.size(), LoggedErrorLimit));
  }
  g_free(text);
  return SRD_OK;
}
