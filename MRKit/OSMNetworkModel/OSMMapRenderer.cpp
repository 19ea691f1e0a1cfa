#include "OSMMapRenderer.h"

#include "OSMRoutingModel.h"

#include "HVDebug.h"

std::shared_ptr<OSMMapRenderer> OSMMapRenderer::initWithModel(const std::shared_ptr<OSMRoutingModel> &model)
{
    auto renderer = std::make_shared<OSMMapRenderer>(model);
    if (model) {
        const std::weak_ptr<OSMMapRenderer> weak = renderer;
        const std::weak_ptr<OSMRoutingModel> weakModel = model;
        model->dispatchQueue()->asynchronouslyDispatchBlock([weak, weakModel] {
            const auto self = weak.lock();
            const auto owner = weakModel.lock();
            if (self && owner && !self->_disposed)
                self->setWays(owner->ways());
        });
    }
    return renderer;
}

OSMMapRenderer::OSMMapRenderer(std::shared_ptr<OSMRoutingModel> model)
    : _model(std::move(model))
{
    HVEnsureNotNil(_model);
}

OSMMapRenderer::~OSMMapRenderer() = default;

void OSMMapRenderer::dispose()
{
    _model.reset();
    _disposed = true;
}
