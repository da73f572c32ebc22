# Sourced by the proxy benchmarks: free loopback ports, waiting for a
# listener, and the nginx origin they measure against. Expects $work (a
# scratch folder) and a `pids` array that the caller's clean-up ends.

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

wait_port() {  # waits until something accepts on 127.0.0.1:$1
    local deadline=$((SECONDS + 20))
    until (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || { echo "nothing listens on port $1" >&2; return 1; }
        sleep 0.1
    done
}

# Serves $work/www on a free loopback port with one nginx worker, access log
# off; sets nginx_port and origin ("127.0.0.1:PORT"). The files to serve are
# the caller's; extra http-level lines may be given as arguments.
start_nginx_origin() {
    mkdir -p "$work/www" "$work/nginx-temp"
    nginx_port="$(free_port)"
    origin="127.0.0.1:$nginx_port"
    local extra
    extra="$(printf '    %s\n' "$@")"
    cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log error;
events { worker_connections 4096; }
http {
    access_log off;
$extra
    keepalive_requests 1000000;
    default_type application/octet-stream;
    client_body_temp_path $work/nginx-temp/body;
    proxy_temp_path $work/nginx-temp/proxy;
    fastcgi_temp_path $work/nginx-temp/fastcgi;
    uwsgi_temp_path $work/nginx-temp/uwsgi;
    scgi_temp_path $work/nginx-temp/scgi;
    server { listen $origin; root $work/www; }
}
CONF
    /usr/sbin/nginx -c "$work/nginx.conf" -p "$work" >"$work/nginx.out" 2>&1 &
    pids+=($!)
    wait_port "$nginx_port"
}
