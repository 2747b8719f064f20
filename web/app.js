'use strict';
// The guests' page. It keeps the jukebox's state from /api/state and the event
// stream, searches the library and asks for songs. Titles and names are typed
// by anyone on the network, so every text from the server goes into the page
// as textContent and never as markup.
(() => {
  const NAME_KEY = 'vellora.name';
  const OPERATOR_KEY = 'vellora.operatorKey';
  const PAGE_SIZE = 10;
  // Past this the bar stops running on by itself: a stalled stream must not
  // show a song far ahead of the loudspeakers.
  const MAX_GLIDE = 2.5;
  const RETRY_MS = 3000;

  const $ = (id) => document.getElementById(id);
  const state = { playing: null, queue: [], queueLength: 0 };
  // Where the playing song was at the performance.now() `at`; the bar glides on from there.
  let clock = { position: null, duration: null, at: 0 };
  let etaCells = [];
  let operatorKey = null;
  let search = { q: '', page: 1, serial: 0 };

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function button(label, className, onClick) {
    const node = el('button', className, label);
    node.type = 'button';
    node.addEventListener('click', onClick);
    return node;
  }

  // Private windows may refuse storage; the page then forgets between visits.
  function load(key) {
    try { return localStorage.getItem(key); } catch { return null; }
  }
  function store(key, value) {
    try {
      if (value === null) localStorage.removeItem(key); else localStorage.setItem(key, value);
    } catch { /* see load */ }
  }

  function clockText(seconds) {
    const s = Math.max(0, Math.floor(seconds));
    const two = (n) => String(n).padStart(2, '0');
    const h = Math.floor(s / 3600);
    const m = two(Math.floor((s % 3600) / 60)) + ':' + two(s % 60);
    return h ? h + ':' + m : m;
  }

  function etaText(seconds) {
    if (seconds < 30) return '即将播放';
    const minutes = Math.round(seconds / 60);
    if (minutes < 60) return '约 ' + minutes + ' 分钟后';
    const at = new Date(Date.now() + seconds * 1000);
    return '约 ' + at.toLocaleTimeString('zh-CN', { hour: '2-digit', minute: '2-digit' });
  }

  let toastTimer = 0;
  function toast(text, kind) {
    const node = $('toast');
    node.textContent = text;
    node.className = 'toast ' + kind;
    node.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => { node.hidden = true; }, 5000);
  }

  // Resolves to the reply's status and JSON body; rejects only when the server cannot be reached.
  async function api(path, options) {
    const reply = await fetch(path, options);
    let body = null;
    try { body = await reply.json(); } catch { /* an empty or non-JSON body */ }
    return { status: reply.status, ok: reply.ok, body };
  }

  function errorText(reply) {
    const text = reply.body && reply.body.error;
    return typeof text === 'string' && text ? text : '出错了（HTTP ' + reply.status + '）';
  }

  function postJson(path, value, headers) {
    return api(path, {
      method: 'POST',
      headers: Object.assign({ 'Content-Type': 'application/json' }, headers),
      body: JSON.stringify(value),
    });
  }

  // --- now playing ---

  function livePosition() {
    if (clock.position === null) return null;
    const glide = Math.min((performance.now() - clock.at) / 1000, MAX_GLIDE);
    const position = clock.position + Math.max(0, glide);
    return clock.duration === null ? position : Math.min(position, clock.duration);
  }

  function setClock(position, duration) {
    clock = { position: position ?? null, duration: duration ?? null, at: performance.now() };
  }

  function renderPlaying() {
    const p = state.playing;
    $('now').classList.toggle('idle', !p);
    $('now-title').textContent = p ? p.title : '现在没有歌在播放';
    showCover($('now-cover'), p && p.pic);
    $('now-requester').textContent = p ? '点歌人：' + p.requester : '点一首，马上就放';
    document.title = p ? '♪ ' + p.title + ' · 点歌台' : '点歌台';
    drawClock();
  }

  // The texts change once a second; the bar glides every frame.
  let shownTimes = '';
  function drawClock() {
    const position = state.playing ? livePosition() : null;
    const duration = state.playing ? clock.duration : null;
    const share = position !== null && duration ? Math.min(position / duration, 1) : 0;
    $('now-bar').style.transform = 'scaleX(' + share + ')';
    const times = [state.playing && state.playing.id, position === null ? -1 : Math.floor(position), duration].join();
    if (times !== shownTimes) {
      shownTimes = times;
      $('now-position').textContent = state.playing ? clockText(position ?? 0) : '';
      $('now-duration').textContent = duration ? clockText(duration) : (state.playing ? '--:--' : '');
      updateEtas();
    }
  }

  function animate() {
    if (state.playing) drawClock();
    requestAnimationFrame(animate);
  }

  // --- the queue ---

  // Seconds until the playing song ends, 0 when none plays, null when nobody knows.
  function remainingNow() {
    const p = state.playing;
    if (!p) return 0;
    const playingRow = state.queue.find((row) => row.id === p.id);
    const duration = clock.duration ?? (playingRow ? playingRow.duration : null);
    if (duration === null || duration === undefined) return null;
    return Math.max(0, duration - (livePosition() ?? 0));
  }

  function updateEtas() {
    let wait = remainingNow();
    for (const { node, row } of etaCells) {
      node.textContent = wait === null ? '' : etaText(wait);
      wait = wait === null || row.duration === null ? null : wait + row.duration;
    }
  }

  function renderQueue() {
    const list = $('queue');
    list.replaceChildren();
    etaCells = [];
    let waitingNumber = 0;
    for (const row of state.queue) {
      const playing = row.state === 'playing';
      const item = el('li', 'row' + (playing ? ' playing' : '') + (row.mine ? ' mine' : ''));
      item.append(el('span', 'order', playing ? '♪' : String(++waitingNumber)));
      const main = el('div', 'main');
      main.append(el('span', 'title', row.title));
      const meta = el('span', 'meta');
      meta.append(el('span', 'who', row.requester));
      if (row.mine) meta.append(el('span', 'tag mine-tag', '我点的'));
      main.append(meta);
      item.append(main);
      const side = el('div', 'side');
      side.append(el('span', 'state', playing ? '正在播放' : '等待播放'));
      const detail = el('span', 'detail');
      if (!playing) {
        const eta = el('span', 'eta');
        etaCells.push({ node: eta, row });
        detail.append(eta);
      }
      if (row.duration !== null) detail.append(el('span', 'duration', clockText(row.duration)));
      side.append(detail);
      if (operatorKey) side.append(operatorButtons(row, playing));
      item.append(side);
      list.append(item);
    }
    const more = state.queueLength - state.queue.length;
    $('queue-more').hidden = more <= 0;
    $('queue-more').textContent = '还有 ' + more + ' 首';
    $('queue-count').textContent = state.queueLength ? state.queueLength + ' 首' : '';
    $('queue-empty').hidden = state.queue.length > 0;
    updateEtas();
  }

  // --- operator ---

  function operatorButtons(row, playing) {
    const box = el('div', 'ops');
    if (playing) box.append(button('切歌', 'op', () => operate('/api/skip', row, '已切歌')));
    box.append(button('删除', 'op danger', () => operate('/api/remove', row, '已删除')));
    return box;
  }

  async function operate(path, row, done) {
    let reply;
    try {
      reply = await postJson(path, { id: row.id }, { Authorization: 'Bearer ' + operatorKey });
    } catch {
      toast('连不上点歌台，请稍后再试', 'error');
      return;
    }
    if (reply.ok) {
      toast(done + '：' + row.title, 'ok');
    } else if (reply.status === 403) {
      setOperatorKey(null);
      toast(errorText(reply) + '。这个密钥不对，已从本浏览器删去', 'error');
    } else {
      toast(errorText(reply), 'error');
    }
  }

  function setOperatorKey(key) {
    operatorKey = key || null;
    store(OPERATOR_KEY, operatorKey);
    $('operator').hidden = !operatorKey;
    renderQueue();
  }

  // The key arrives once in the address (#key=...) and is kept out of it afterwards,
  // so that it does not end up in a bookmark or on a screen.
  function takeKeyFromAddress() {
    const key = new URLSearchParams(location.hash.slice(1)).get('key');
    if (key === null) return;
    history.replaceState(null, '', location.pathname + location.search);
    setOperatorKey(key);
  }

  // --- search and requests ---

  async function runSearch(q, page) {
    const serial = ++search.serial;
    search = { q, page, serial };
    $('search-status').textContent = '正在搜索…';
    let reply;
    try {
      reply = await api('/api/search?q=' + encodeURIComponent(q) + '&page=' + page);
    } catch {
      reply = null;
    }
    if (serial !== search.serial) return;
    if (!reply || !reply.ok) {
      $('search-status').textContent = reply ? errorText(reply) : '连不上点歌台，请稍后再试';
      return;
    }
    const songs = Array.isArray(reply.body.songs) ? reply.body.songs : [];
    renderResults(songs);
    $('search-status').textContent =
      songs.length ? '' : page > 1 ? '没有更多了' : q ? '没有找到“' + q + '”' : '曲库是空的';
    $('pager').hidden = page === 1 && songs.length < PAGE_SIZE;
    $('prev').disabled = page <= 1;
    $('next').disabled = songs.length < PAGE_SIZE;
    $('page').textContent = '第 ' + page + ' 页';
  }

  // Covers come from the library's own addresses only.
  function coverAddress(pic) {
    return typeof pic === 'string' && pic.startsWith('/music/pic/') ? pic : null;
  }

  function showCover(img, pic) {
    const address = coverAddress(pic);
    if (address && img.getAttribute('src') !== address) img.src = address;
    img.hidden = !address;
  }

  function renderResults(songs) {
    const list = $('results');
    list.replaceChildren();
    for (const song of songs) {
      const item = el('li', 'row song');
      if (coverAddress(song.pic)) {
        const cover = el('img', 'cover');
        cover.alt = '';
        cover.loading = 'lazy';
        cover.src = coverAddress(song.pic);
        item.append(cover);
      }
      const main = el('div', 'main');
      main.append(el('span', 'title', song.title));
      main.append(el('span', 'meta', song.singer || '未知歌手'));
      item.append(main);
      if (song.duration !== null) item.append(el('span', 'duration', clockText(song.duration)));
      const ask = button('点歌', 'primary', () => requestSong(song, ask));
      item.append(ask);
      list.append(item);
    }
  }

  async function requestSong(song, source) {
    source.disabled = true;
    try {
      const reply = await postJson('/api/requests', { song: song.id, name: $('name').value });
      if (reply.status === 201) toast('已点《' + song.title + '》，请稍候', 'ok');
      else toast(errorText(reply), 'error');
    } catch {
      toast('连不上点歌台，请稍后再试', 'error');
    } finally {
      source.disabled = false;
    }
  }

  // --- keeping up with the server ---

  function setOffline(offline) {
    $('offline').hidden = !offline;
    document.body.classList.toggle('offline', offline);
  }

  function applyPlaying(p) {
    state.playing = p;
    setClock(p && p.position, p && p.duration);
    renderPlaying();
  }

  function applyQueue(value) {
    state.queue = Array.isArray(value.queue) ? value.queue : [];
    state.queueLength = Number(value.queueLength) || state.queue.length;
    renderQueue();
  }

  async function loadState() {
    try {
      const reply = await api('/api/state');
      if (!reply.ok || !reply.body) return false;
      applyPlaying(reply.body.playing);
      applyQueue(reply.body);
      const most = Number(reply.body.maxWaiting);
      $('limit').textContent = most > 0 ? '每位访客最多 ' + most + ' 首等待播放' : '';
      return true;
    } catch {
      return false;
    }
  }

  function parse(event) {
    try { return JSON.parse(event.data); } catch { return undefined; }
  }

  let lost = false;
  function listen() {
    const source = new EventSource('/api/events');
    source.addEventListener('open', () => {
      if (!lost) return;
      lost = false;
      setOffline(false);
      loadState();
    });
    source.addEventListener('error', () => {
      lost = true;
      setOffline(true);
      // The browser retries by itself unless the server answered with an error.
      if (source.readyState === EventSource.CLOSED) {
        source.close();
        setTimeout(listen, RETRY_MS);
      }
    });
    source.addEventListener('playing', (event) => {
      const p = parse(event);
      if (p !== undefined) applyPlaying(p);
    });
    source.addEventListener('queue', (event) => {
      const value = parse(event);
      if (value) applyQueue(value);
    });
    source.addEventListener('position', (event) => {
      const value = parse(event);
      if (value && state.playing) setClock(value.position, value.duration ?? clock.duration);
    });
  }

  function start() {
    const name = $('name');
    name.value = load(NAME_KEY) || '';
    name.addEventListener('input', () => store(NAME_KEY, name.value.trim() || null));
    $('search-form').addEventListener('submit', (event) => {
      event.preventDefault();
      runSearch($('search-input').value.trim(), 1);
    });
    $('prev').addEventListener('click', () => runSearch(search.q, search.page - 1));
    $('next').addEventListener('click', () => runSearch(search.q, search.page + 1));
    $('operator-leave').addEventListener('click', () => setOperatorKey(null));
    window.addEventListener('hashchange', takeKeyFromAddress);

    operatorKey = load(OPERATOR_KEY);
    $('operator').hidden = !operatorKey;
    takeKeyFromAddress();
    renderPlaying();
    renderQueue();
    loadState().then((ok) => {
      if (ok) return;
      lost = true;
      setOffline(true);
    });
    listen();
    runSearch('', 1);
    requestAnimationFrame(animate);
  }

  start();
})();
