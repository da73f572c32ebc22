-- wrk speaks to an origin server; through a proxy the request line must carry
-- the absolute URL, and the Host line must name the origin, not the proxy.
-- The origin comes from the environment: BENCH_ORIGIN=127.0.0.1:PORT, BENCH_PATH=/small.bin
local origin = os.getenv("BENCH_ORIGIN")
local path = os.getenv("BENCH_PATH") or "/"
wrk.path = "http://" .. origin .. path
wrk.headers["Host"] = origin
