// Starts the page's script (page.js), or says why it cannot: a page opened
// as a file cannot load its modules and the program, and page.js may be
// missing from the server. A classic script, since a module does not run
// from a file at all.
(function startThePage() {
  const status = document.getElementById('status');
  const retry = document.getElementById('retry');
  if (location.protocol === 'file:') {
    status.textContent = 'Страница открыта как файл, а браузер не даёт такой странице загрузить программу: '
      + 'откройте её через веб-сервер, например «node web/serve.mjs build-web/page 8000» '
      + 'или «python3 -m http.server -d build-web/page 8000», по адресу http://127.0.0.1:8000/.';
    document.getElementById('page').dataset.program = 'failed';
    return;
  }
  let attempt = 0;
  function load() {
    import(attempt === 0 ? './page.js' : `./page.js?attempt=${attempt}`).then(() => {
      retry.removeEventListener('click', load);
    }, (error) => {
      console.error(error);
      ++attempt;
      status.textContent = 'Не загрузился сценарий страницы (файл page.js или его модули).';
      document.getElementById('page').dataset.program = 'failed';
      retry.hidden = false;
      retry.focus();
    });
  }
  retry.addEventListener('click', load);
  load();
}());
