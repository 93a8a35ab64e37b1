// The curl transport against the contract's server (tests/common/http/with-test-server).
#include "HttpTransportContract.h"
#include "platform/native/CurlTransport.h"

namespace quellox {

INSTANTIATE_TYPED_TEST_SUITE_P(Curl, HttpTransportContract, CurlTransport);

}  // namespace quellox
