#include "squelm/squelm.h"

#include "assets/assets.h"
#include "runner/state.h"

namespace squelm {

namespace {

constexpr const char* kContactAddress = "hello@zindle.example";
constexpr const char* kContactUrl = "mailto:hello@zindle.example";
constexpr const char* kWebPage = "https://zindle.example";

// The scene arrives in later steps; until then every frame is the background colour.
class Squelm final : public orvane::App {
public:
    void resize(orvane::GpuContext&, const orvane::Viewport& viewport) override { viewport_ = viewport; }
    void update(orvane::RunnerState&, double, float) override {}
    void render(orvane::FrameTarget&) override {}

private:
    orvane::Viewport viewport_;
};

}  // namespace

orvane::AppDescriptor descriptor() {
    orvane::BrandCard card;
    card.links.push_back({kContactAddress, kContactUrl});
    card.logo_url = kWebPage;
    card.logo_svg = orvane::asset("images/zindle.svg");
    card.font = orvane::asset("fonts/Inter.ttf");

    orvane::AppDescriptor descriptor;
    descriptor.brand_card = std::move(card);
    descriptor.title = "Squelm";
    return descriptor;
}

std::unique_ptr<orvane::App> create(orvane::CreateContext&) { return std::make_unique<Squelm>(); }

}  // namespace squelm
