// zlib streams made and read by zlib or by libdeflate directly, for the format cross-checks:
// a package or pack written by the library must read with either inflater, and one whose
// streams either compressor made must read through the library, whatever its backend.
//   stream_tool deflate zlib|libdeflate LEVEL   stdin to one zlib stream on stdout
//   stream_tool inflate zlib|libdeflate SIZE    stdin (one stream of SIZE bytes) to stdout;
//                                               exit 1 when the stream is refused
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {
std::string Deflate(const std::string& codec, const std::string& in, int level) {
    std::string out(compressBound(in.size()) + 64, '\0');
    size_t length = 0;
    if (codec == "zlib") {
        uLongf n = out.size();
        if (compress2(reinterpret_cast<Bytef*>(&out[0]), &n,
                      reinterpret_cast<const Bytef*>(in.data()), in.size(), level) == Z_OK)
            length = n;
    } else if (libdeflate_compressor* c = libdeflate_alloc_compressor(level)) {
        length = libdeflate_zlib_compress(c, in.data(), in.size(), &out[0], out.size());
        libdeflate_free_compressor(c);
    }
    if (length == 0) exit(2);
    out.resize(length);
    return out;
}

bool Inflate(const std::string& codec, const std::string& in, std::string& out) {
    size_t length = out.size();
    if (codec == "zlib") {
        uLongf n = length;
        if (uncompress(reinterpret_cast<Bytef*>(&out[0]), &n,
                       reinterpret_cast<const Bytef*>(in.data()), in.size()) != Z_OK)
            return false;
        length = n;
    } else {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        bool ok = d && libdeflate_zlib_decompress(d, in.data(), in.size(), &out[0], out.size(),
                                                  &length) == LIBDEFLATE_SUCCESS;
        libdeflate_free_decompressor(d);
        if (!ok) return false;
    }
    out.resize(length);
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    std::string mode = argv[1], codec = argv[2];
    if (codec != "zlib" && codec != "libdeflate") return 2;
    std::string in((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::string out;
    if (mode == "deflate") {
        out = Deflate(codec, in, atoi(argv[3]));
    } else if (mode == "inflate") {
        out.assign(strtoul(argv[3], nullptr, 10), '\0');
        if (!Inflate(codec, in, out)) return 1;
    } else {
        return 2;
    }
    std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
    return std::cout ? 0 : 2;
}
