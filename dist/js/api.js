// Talking to the device. Every call resolves (never throws) to
//   { ok, status, data, message }
// where ok already takes the reply body into account: the device answers some failures with
// HTTP 200 and an error envelope ({"status":"error"}, {"Code":1}, {"success":false}).
// message is the device's own text for the outcome, or one of ours when there was no reply.

import { t } from './i18n.js';

const DEFAULT_TIMEOUT_MS = 45000;

function text(value) {
  return typeof value === 'string' ? value : '';
}

// The failure text of a reply body, or null when the body does not say it failed.
function failureOf(data) {
  if (!data || typeof data !== 'object' || Array.isArray(data)) return null;
  if (typeof data.error === 'string') return data.error;
  if (data.status === 'error') return text(data.message) || 'error';
  if ('Code' in data && data.Code !== 0) return text(data.Error) || text(data.Data) || 'error';
  if (data.success === false) return text(data.msg) || text(data.message) || 'error';
  return null;
}

function successOf(data) {
  if (!data || typeof data !== 'object' || Array.isArray(data)) return '';
  if (text(data.message)) return data.message;
  if (text(data.msg)) return data.msg;
  if (text(data.Data)) return data.Data;
  if (data.Data && typeof data.Data === 'object' && text(data.Data.message)) return data.Data.message;
  return '';
}

export function judge(status, body) {
  let data = null;
  if (body !== '') {
    try { data = JSON.parse(body); } catch { data = null; }
  }
  const failure = failureOf(data);
  const ok = status >= 200 && status < 300 && failure === null && (data !== null || body === '');
  let message;
  if (ok) message = successOf(data);
  else if (failure !== null) message = failure;
  else message = t('err.http', { status }) + (body && data === null ? ' ' + body.slice(0, 120) : '');
  return { ok, status, data, message };
}

function offline(aborted) {
  return { ok: false, status: 0, data: null, message: t(aborted ? 'err.timeout' : 'err.network') };
}

// path is relative to /api/, e.g. "sms/send". body: a plain object (sent as JSON) or FormData.
// timeout 0 waits as long as the device takes.
export async function api(path, { method = 'GET', body, timeout = DEFAULT_TIMEOUT_MS, signal } = {}) {
  const controller = new AbortController();
  const timer = timeout ? setTimeout(() => controller.abort(), timeout) : null;
  const stop = () => controller.abort();
  if (signal) signal.addEventListener('abort', stop, { once: true });
  const init = { method, cache: 'no-store', signal: controller.signal };
  if (body !== undefined) {
    if (body instanceof FormData) {
      init.body = body;
    } else {
      init.body = JSON.stringify(body);
      init.headers = { 'Content-Type': 'application/json' };
    }
  }
  try {
    const reply = await fetch('/api/' + path, init);
    return judge(reply.status, await reply.text());
  } catch (e) {
    return offline(controller.signal.aborted);
  } finally {
    if (timer) clearTimeout(timer);
    if (signal) signal.removeEventListener('abort', stop);
  }
}

// A form upload with progress, which fetch cannot report. onProgress gets a fraction 0..1.
export function upload(path, form, onProgress) {
  return new Promise((resolve) => {
    const request = new XMLHttpRequest();
    request.open('POST', '/api/' + path);
    request.upload.addEventListener('progress', (e) => {
      if (e.lengthComputable && onProgress) onProgress(e.loaded / e.total);
    });
    request.addEventListener('load', () => resolve(judge(request.status, request.responseText)));
    request.addEventListener('error', () => resolve(offline(false)));
    request.addEventListener('abort', () => resolve(offline(true)));
    request.send(form);
  });
}
