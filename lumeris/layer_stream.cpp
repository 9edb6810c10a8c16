/*
 * Moves catalog layers' fields between an IStream and memory in a byte layout that does not depend
 * on the machine's byte order. Every integer writer and reader goes through the little-endian
 * helpers, and those go through WriteStreamBytes and ReadStreamBytes, so a short transfer fails
 * the same way in every case. String reading is guarded by a StreamMark, which rewinds the stream
 * when the read stops part-way.
 */
#include "lumeris/layer_stream.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/text.h"

namespace velk::lumeris {

StreamMark::StreamMark(IStream* stream) : stream_(stream) {
  ULARGE_INTEGER pos{};
  // Seeking by zero from the current position only reports where the stream stands; when that
  // fails, or there is no stream, known_ stays false and Restore later does nothing.
  if (stream_ && SUCCEEDED(stream_->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &pos))) {
    position_ = pos.QuadPart;
    known_ = true;
  }
}

StreamMark::~StreamMark() {
  if (!keep_) Restore();
}

bool StreamMark::Restore() {
  if (!known_) return false;
  return SUCCEEDED(
      stream_->Seek(LARGE_INTEGER{static_cast<LONGLONG>(position_)}, STREAM_SEEK_SET, nullptr));
}

HRESULT WriteStreamBytes(IStream* stream, const void* bytes, ULONG count) {
  if (!stream) return E_FAIL;
  // An empty transfer succeeds without touching the stream, but a null stream fails before that
  // check.
  if (count == 0) return S_OK;
  ULONG written = 0;
  HRESULT hr = stream->Write(bytes, count, &written);
  // A transfer of fewer bytes than asked counts as failure even when the call itself succeeded.
  return (FAILED(hr) || written != count) ? E_FAIL : S_OK;
}

HRESULT ReadStreamBytes(IStream* stream, void* bytes, ULONG count) {
  if (!stream) return E_FAIL;
  if (count == 0) return S_OK;
  ULONG read = 0;
  HRESULT hr = stream->Read(bytes, count, &read);
  return (FAILED(hr) || read != count) ? E_FAIL : S_OK;
}

namespace {

template <class U>
HRESULT WriteLittleEndian(IStream* stream, U value) {
  unsigned char b[sizeof(U)];
  // Byte i holds bits 8i to 8i+7, so the 32-bit value 0x01020304 goes out as 04 03 02 01.
  for (std::size_t i = 0; i < sizeof(U); ++i) b[i] = static_cast<unsigned char>(value >> (8 * i));
  return WriteStreamBytes(stream, b, sizeof(U));
}

template <class U>
HRESULT ReadLittleEndian(IStream* stream, U* value) {
  unsigned char b[sizeof(U)];
  HRESULT hr = ReadStreamBytes(stream, b, sizeof(U));
  if (FAILED(hr)) return hr;
  U v = 0;
  for (std::size_t i = 0; i < sizeof(U); ++i)
    v = static_cast<U>(v | static_cast<U>(b[i]) << (8 * i));
  *value = v;
  return S_OK;
}

// A value stored as the unsigned little-endian U, read into *value.
template <typename U, typename T>
HRESULT ReadStored(IStream* stream, T* value) {
  if (!value) return E_POINTER;
  U v = 0;
  HRESULT hr = ReadLittleEndian(stream, &v);
  // The unsigned value is cast to the signed target, so WriteStreamLong(-1), stored as FF FF FF
  // FF, reads back as -1.
  if (SUCCEEDED(hr)) *value = static_cast<T>(v);
  return hr;
}

}  // namespace

HRESULT WriteStreamLong(IStream* stream, LONG value) {
  return WriteLittleEndian<std::uint32_t>(stream, static_cast<std::uint32_t>(value));
}
HRESULT ReadStreamLong(IStream* stream, LONG* value) {
  return ReadStored<std::uint32_t>(stream, value);
}
HRESULT WriteStreamULong(IStream* stream, ULONG value) {
  return WriteLittleEndian<std::uint32_t>(stream, static_cast<std::uint32_t>(value));
}
HRESULT ReadStreamULong(IStream* stream, ULONG* value) {
  return ReadStored<std::uint32_t>(stream, value);
}
HRESULT WriteStreamBool(IStream* stream, VARIANT_BOOL value) {
  return WriteLittleEndian<std::uint16_t>(stream, static_cast<std::uint16_t>(value));
}
HRESULT ReadStreamBool(IStream* stream, VARIANT_BOOL* value) {
  return ReadStored<std::uint16_t>(stream, value);
}

HRESULT WriteStreamString(IStream* stream, BSTR value) {
  if (!stream) return E_FAIL;
  if (!value) return WriteStreamULong(stream, 0);
  std::string bytes = ToUtf16Le(std::wstring_view(value, SysStringLen(value)));
  // The limit is checked before the terminator is appended and before anything is written; the
  // text "ab" makes 4 bytes and so a count of 6.
  if (bytes.size() + 2 > kMaxStreamStringBytes) return E_INVALIDARG;
  bytes.append(2, '\0');
  HRESULT hr = WriteStreamULong(stream, static_cast<ULONG>(bytes.size()));
  if (FAILED(hr)) return hr;
  return WriteStreamBytes(stream, bytes.data(), static_cast<ULONG>(bytes.size()));
}

HRESULT ReadStreamString(IStream* stream, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (!stream) return E_FAIL;
  // Taken before the count is read, so every early return below seeks back to where the count
  // began.
  StreamMark mark(stream);
  ULONG count = 0;
  HRESULT hr = ReadStreamULong(stream, &count);
  if (FAILED(hr)) return hr;
  // A count of 0 stands for a null string: the count is consumed and *value stays null.
  if (count == 0) {
    mark.Keep();
    return S_OK;
  }
  if (count > kMaxStreamStringBytes) return E_ACCESSDENIED;
  // The count is the text's UTF-16 bytes plus the terminator: never odd, never below 2.
  if (count < 2 || count % 2 != 0) return E_FAIL;
  std::string bytes(count, '\0');
  hr = ReadStreamBytes(stream, bytes.data(), count);
  if (FAILED(hr)) return hr;
  if (bytes[count - 1] != '\0' || bytes[count - 2] != '\0') return E_FAIL;
  // Both terminator bytes are dropped before conversion, so the BSTR holds the text alone.
  bytes.resize(count - 2);
  BSTR s = AllocBstr(FromUtf16Le(bytes));
  if (!s) return E_OUTOFMEMORY;
  *value = s;
  mark.Keep();
  return S_OK;
}

HRESULT WriteStreamVersion(IStream* stream, LONG version) {
  if (!stream) return E_POINTER;
  // Any write failure, including a short write, is reported as E_FAIL.
  return FAILED(WriteStreamLong(stream, version)) ? E_FAIL : S_OK;
}

HRESULT ReadStreamVersion(IStream* stream, LONG classVersion, LONG* stored) {
  if (!stream) return E_POINTER;
  if (!stored) return E_POINTER;
  LONG version = 0;
  if (FAILED(ReadStreamLong(stream, &version))) return E_FAIL;
  // Versions 0 through classVersion pass: with a classVersion of 3, a stored 2 is accepted and a
  // stored 4 is refused.
  if (version > classVersion || version < 0) return E_FAIL;
  *stored = version;
  return S_OK;
}

HRESULT LayerGetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  // *size is never written.
  return E_NOTIMPL;
}

}  // namespace velk::lumeris
