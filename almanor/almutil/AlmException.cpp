#include "almanor/almutil/AlmException.h"

#include "almanor/almutil/AlmUtil.h"

CAlmException::CAlmException(int number, std::vector<AlmValue> extras, std::string source, int mode)
    : state_(std::make_shared<State>()) {
    state_->number = number;
    state_->extras = std::move(extras);
    state_->source = std::move(source);
    state_->mode = mode;
}

void CAlmException::setCaught(bool caught) {
    if (caught) {
        state_->flags |= kCaught;
    } else {
        state_->flags &= ~kCaught;
    }
}

void CAlmException::report() const {
    void* window = nullptr;
    if (almutil::ErrorHook hook = almutil::errorHook(&window)) {
        hook(window, 1);
    }
}
