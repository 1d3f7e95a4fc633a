// make-icon DIR: draws the program's icon, three additive triangles over a
// dark rounded square as in the show's triangle field, and writes it as
// DIR/NxN/apps/tamblin.png at the sizes desktops ask for. Every edge is
// computed at sixteen points a pixel, so the small sizes stay crisp, and the
// files are the same bytes on every run.
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Edge lengths in pixels; one square PNG is written for each.
const int sizes[] = {16, 24, 32, 48, 64, 128, 256};

struct Point {
    double x, y;
};

// Inside test for a triangle given in any winding.
bool inside(const Point t[3], double x, double y)
{
    // Each d is the cross product of an edge with the vector to the point. Its sign tells which
    // side of that edge the point lies on.
    double d[3];
    for (int i = 0; i < 3; i++) {
        const Point& a = t[i];
        const Point& b = t[(i + 1) % 3];
        d[i] = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    }
    // All three signs equal means inside, whichever way the triangle winds. Zero counts, so points
    // on an edge are inside.
    return (d[0] >= 0 && d[1] >= 0 && d[2] >= 0) || (d[0] <= 0 && d[1] <= 0 && d[2] <= 0);
}

// The square with rounded corners that holds the picture, in unit coordinates.
bool in_backdrop(double x, double y)
{
    // The corner radius and the square's margins, in unit coordinates.
    const double r = 0.18, lo = 0.04, hi = 0.96;
    if (x < lo || x > hi || y < lo || y > hi)
        return false;
    double cx = std::fmin(std::fmax(x, lo + r), hi - r);
    double cy = std::fmin(std::fmax(y, lo + r), hi - r);
    // The point is clamped into the square shrunk by r and must lie within r of that clamped
    // point. At (0.05, 0.05) the nearest inner point is (0.22, 0.22), and the squared distance
    // 0.0578 exceeds 0.0324, so the corner is cut away.
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// RGBA rows of the icon at size by size pixels.
std::vector<uint8_t> draw(int size)
{
    struct Layer {
        Point t[3];
        double r, g, b;
    };
    std::vector<Layer> layers;
    const double colours[3][3] = {{1.0, 0.15, 0.45}, {0.1, 0.9, 0.5}, {0.2, 0.45, 1.0}};
    for (int k = 0; k < 3; k++) {
        Layer l{};
        // Each triangle is turned a little further than the last. Its vertices sit 2.0944 radians
        // apart on a circle of radius 0.36.
        double turn = 0.35 + k * 2.0944 * 0.37;
        for (int i = 0; i < 3; i++) {
            double a = turn + i * 2.0944;
            // The centre near (0.5, 0.52) is pushed 0.05 in a different direction for each
            // triangle, so the three overlap only in part.
            l.t[i] = {0.5 + 0.36 * std::cos(a) + 0.05 * std::cos(k * 2.0944), 0.52 + 0.36 * std::sin(a) +
                                                                                   0.05 * std::sin(k * 2.0944)};
        }
        l.r = colours[k][0];
        l.g = colours[k][1];
        l.b = colours[k][2];
        layers.push_back(l);
    }
    const int grid = 4;
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    for (int py = 0; py < size; py++) {
        for (int px = 0; px < size; px++) {
            double r = 0, g = 0, b = 0, cover = 0;
            for (int sy = 0; sy < grid; sy++) {
                for (int sx = 0; sx < grid; sx++) {
                    // Sample points sit at the centres of a 4 by 4 grid inside the pixel, scaled
                    // to 0..1 across the icon.
                    double x = (px + (sx + 0.5) / grid) / size;
                    double y = (py + (sy + 0.5) / grid) / size;
                    if (!in_backdrop(x, y))
                        continue;
                    cover += 1;
                    // A deep blue ground, lighter towards the top.
                    double sr = 0.05, sg = 0.04 + 0.04 * (1 - y), sb = 0.12 + 0.12 * (1 - y);
                    // Where triangles overlap, their colours add.
                    for (const Layer& l : layers) {
                        if (inside(l.t, x, y)) {
                            sr += l.r * 0.75;
                            sg += l.g * 0.75;
                            sb += l.b * 0.75;
                        }
                    }
                    // Each sample is clamped before averaging, so bright overlaps saturate instead
                    // of raising the pixel above full.
                    r += std::fmin(sr, 1.0);
                    g += std::fmin(sg, 1.0);
                    b += std::fmin(sb, 1.0);
                }
            }
            uint8_t* p = &rgba[(size_t(py) * size + px) * 4];
            // Colour is averaged over covered samples only, so edge pixels keep their full colour
            // and their partial cover goes into alpha. Pixels with no cover stay all zero.
            if (cover > 0) {
                p[0] = uint8_t(std::lround(255 * r / cover));
                p[1] = uint8_t(std::lround(255 * g / cover));
                p[2] = uint8_t(std::lround(255 * b / cover));
            }
            // Alpha is the share of the 16 samples that fall inside the backdrop.
            p[3] = uint8_t(std::lround(255 * cover / (grid * grid)));
        }
    }
    return rgba;
}

bool write_png(const std::string& path, int size, const std::vector<uint8_t>& rgba)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // info is made only when png exists; png_destroy_write_struct is given both even when they are
    // null.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr;
    // libpng reports errors by jumping back here, which sets ok to false and skips the writing.
    if (ok && setjmp(png_jmpbuf(png)) != 0)
        ok = false;
    else if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(size), png_uint_32(size), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < size; y++)
            png_write_row(png, &rgba[size_t(y) * size * 4]);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    // The file is closed on every path, and a failed close also fails the write.
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::remove(path.c_str());
    return ok;
}

bool make_dir(const std::string& path)
{
    // An existing entry is accepted, so runs can repeat over the same tree.
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

int main(int argc, char** argv)
{
    // Any argument starting with '-' is taken as an option, and the tool has none.
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: make-icon DIR\nwrites DIR/NxN/apps/tamblin.png at the usual icon sizes\n");
        return 2;
    }
    std::string dir = argv[1];
    for (int size : sizes) {
        std::string folder = dir + "/" + std::to_string(size) + "x" + std::to_string(size);
        std::string path = folder + "/apps/tamblin.png";
        // Each directory level is made before its file. The first failure stops the run and
        // reports errno's reason.
        if (!make_dir(dir) || !make_dir(folder) || !make_dir(folder + "/apps") || !write_png(path, size, draw(size))) {
            std::fprintf(stderr, "make-icon: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
