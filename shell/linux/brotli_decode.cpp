/*
 * Unpacks one complete brotli stream from memory into a string, in chunks of up to 64 KiB. Output
 * gathered before an error is discarded.
 */
#include "brotli_decode.h"

#include <brotli/decode.h>

#include <memory>

namespace shell::gtk {

platform::Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return platform::fail("brotli: out of memory");

  std::string out;
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  char chunk[64 * 1024];
  for (;;) {
    std::size_t available_out = sizeof chunk;
    auto* next_out = reinterpret_cast<std::uint8_t*>(chunk);
    BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                               &available_out, &next_out, nullptr);
    // The decoder lowers available_out by what it wrote: with 64536 left of 65536, 1000 bytes are
    // appended. This precedes the switch so that the last chunk is kept on success.
    out.append(chunk, sizeof chunk - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return platform::fail("brotli: data after the end of the stream");
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // next_in and available_in carry over, so the next pass resumes where this one stopped.
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // The decoder had the whole input from the start, so wanting more means it was cut short;
        // empty input ends here too.
        return platform::fail("brotli: truncated stream");
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return platform::fail(std::string("brotli: ") +
                              BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
  }
}

}  // namespace shell::gtk
